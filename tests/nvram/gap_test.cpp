// The gap: the map rules in their order of precedence, records that cross GapStart at any
// byte of any field, and maps whose gap cannot be used.
#include <gtest/gtest.h>

#include "nvram/store_area.h"
#include "tests/nvram/store_fixture.h"

using namespace nvram_test;

namespace {

constexpr uint8_t N = BLOCK_NEXT_IS_GAP, G = BLOCK_IS_GAP, E = 0xFF;

struct RuleCase {
  const char* what;
  std::vector<NvramMapEntry> entries;  // flags, DataEnd
  bool map;
  uint32_t start, end;  // the expected gap; start == end: none
};

TEST(NvramGap, MapRulesInOrderOfPrecedence) {
  const RuleCase cases[] = {
      {"no signature", {{N, 0}}, false, 0, 0},
      {"no flags", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, true, 0, 0},
      {"erased flags: entry 4 wins", {{E, 0}, {E, 0}, {E, 0}, {E, 0}, {E, 0}}, true, 0x500, 0x600},
      {"highest next-is-gap wins", {{N, 0}, {0, 0}, {N, 0}, {0, 0}, {0, 0}}, true, 0x300, 0x400},
      {"next-is-gap outranks is-gap", {{G, 0}, {G, 0x50}, {0, 0}, {N, 0}, {0, 0}}, true, 0x400, 0x500},
      {"is-gap of entry 0: block 0", {{G, 0}, {G, 0x50}, {0, 0}, {0, 0}, {0, 0}}, true, 0, 0x100},
      {"lowest is-gap wins, from DataEnd", {{0, 0x80}, {0, 0x1A0}, {G, 0}, {G, 0}, {0, 0}}, true, 0x1A0, 0x300},
      {"last entry is never read", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {N | G, 0}}, true, 0, 0},
      {"last entry hides no other", {{0, 0}, {0, 0}, {N, 0}, {0, 0}, {0, 0}, {N | G, 0}}, true, 0x300, 0x400},
      {"DataEnd at the end of the block: ignored", {{0, 0x200}, {G, 0}}, true, 0, 0},
      {"DataEnd past the block: ignored", {{0, 0x5000}, {G, 0}}, true, 0, 0},
      {"DataEnd in the block before: kept", {{0, 0x40}, {G, 0}}, true, 0x40, 0x200},
  };
  for (const RuleCase& c : cases) {
    NvramStoreWriter w = Writer(c.map, c.entries);
    GuardedStore s(w);
    nvram::LogicalArea a = nvram::AreaWithGap(s.view());
    EXPECT_EQ(a.GapLength, c.end - c.start) << c.what;
    if (c.end != c.start) EXPECT_EQ(a.GapStart, c.start) << c.what;
    // The image library reads the map the same way.
    EXPECT_EQ(w.Gap().usable, c.end != c.start) << c.what;
  }
}

// With the gap over block 5 only blocks 0-4 hold records; the map in block 5 stays intact.
TEST(NvramGap, ErasedFlagsLeaveBlocksZeroToFour) {
  auto w = Writer(true, {{E, 0}, {E, 0}, {E, 0}, {E, 0}, {E, 0}});
  EXPECT_EQ(w.LogicalLength(), 0x500u);
  w.Place(Filler(0x500 - 4 - 30));
  w.Place(Var(u"Last", {7, 8}));  // 30 bytes, ends 4 bytes before the gap
  EXPECT_THROW(w.Place(Var(u"More", {})), fwimage::Error);
  GuardedStore s(w);
  Bytes data;
  ASSERT_EQ(Get(s.view(), u"Last", kVendor, &data), EFI_SUCCESS);
  EXPECT_EQ(data, (Bytes{7, 8}));
}

// A record starting k bytes before GapStart, so that the header, the GUID, the name or the
// data is split by the gap; the bytes inside the gap are garbage that must not be read.
TEST(NvramGap, RecordsCrossTheGapAtAnyByte) {
  const uint32_t gapStart = 0x200;
  // Offsets into the record: header 0-3, GUID 5-20, attributes 21, name 22-33, data 34-37;
  // each field is cut after its first 1, 2 and 3 bytes.
  for (uint32_t k : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 14u, 22u, 23u, 24u, 25u, 33u, 35u, 36u, 37u}) {
    auto w = Writer(true, {{0, 0}, {N, 0}});  // gap = block 2
    w.Place(Filler(gapStart - k));
    w.Place(Var(u"Cross", {0xD0, 0xD1, 0xD2, 0xD3}));
    w.Place(Var(u"After", {0xA0}));
    GuardedStore s(w);
    for (uint32_t i = 0x200; i < 0x300; i++) s.data()[i] = (uint8_t)(i * 7);
    Bytes data;
    ASSERT_EQ(Get(s.view(), u"Cross", kVendor, &data), EFI_SUCCESS) << k;
    EXPECT_EQ(data, (Bytes{0xD0, 0xD1, 0xD2, 0xD3})) << k;
    ASSERT_EQ(Get(s.view(), u"After", kVendor, &data), EFI_SUCCESS) << k;
    EXPECT_EQ(data, Bytes{0xA0}) << k;
  }
}

TEST(NvramGap, KeyedAndNarrowFieldsCrossTheGap) {
  for (uint32_t k : {1u, 2u, 3u, 5u, 6u, 8u}) {
    auto w = Writer(true, {{0, 0x1F0}, {G, 0}});  // gap from DataEnd 0x1F0 to 0x200
    w.Place(Filler(0x1F0 - k));
    w.Place(Keyed(u"Key", {0x11, 0x12}, 0xFC));  // key 5, attributes 6, name 7-10, data 11-
    NvramRecordSpec n = Narrow(u"Thin", {0x21});
    w.Place(n);
    GuardedStore s(w);
    Bytes data;
    ASSERT_EQ(Get(s.view(), u"Key", kSetupVendor, &data), EFI_SUCCESS) << k;
    EXPECT_EQ(data, (Bytes{0x11, 0x12}));
    ASSERT_EQ(Get(s.view(), u"Thin", kVendor, &data), EFI_SUCCESS) << k;
  }
}

TEST(NvramGap, ErasedHeaderBeforeTheGapEndsTheLookup) {
  auto w = Writer(true, {{0, 0}, {N, 0}});
  w.Place(Var(u"Before", {1}));
  w.Skip(8);  // erased bytes where the next header would be
  w.WriteAt(0x210, fwimage::EncodeNvramRecord(Var(u"After", {2})));
  GuardedStore s(w);
  EXPECT_EQ(Get(s.view(), u"Before", kVendor), EFI_SUCCESS);
  EXPECT_EQ(Get(s.view(), u"After", kVendor), EFI_NOT_FOUND);
}

// Without a usable gap the same bytes read linearly: the record after a bad DataEnd is
// where it physically lies. A DataEnd past its block's end would make a gap that runs
// backwards, [0x300, 0x200): records on both sides of 0x300 are read where they lie.
TEST(NvramGap, UnusableGapIsReadAsNoGap) {
  auto w = Writer(true, {{0, 0x300}, {G, 0}});
  EXPECT_FALSE(w.Gap().usable);
  w.Place(Filler(0x210));
  w.Place(Var(u"Linear", {9}));
  w.Place(Filler(0x320 - w.Next()));
  w.Place(Var(u"Beyond", {8}));
  GuardedStore s(w);
  EXPECT_EQ(nvram::AreaWithGap(s.view()).GapLength, 0u);
  EXPECT_EQ(Get(s.view(), u"Linear", kVendor), EFI_SUCCESS);
  Bytes data;
  EXPECT_EQ(Get(s.view(), u"Beyond", kVendor, &data), EFI_SUCCESS);
  EXPECT_EQ(data, Bytes{8});
}

}  // namespace
