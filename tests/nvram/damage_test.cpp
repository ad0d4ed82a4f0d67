// Damaged stores: every read stays inside the store, held flush against an inaccessible
// page, and the walk ends with EFI_NOT_FOUND.
#include <gtest/gtest.h>

#include <unistd.h>

#include "nvram/store_enum.h"
#include "nvram/store_lookup.h"
#include "tests/nvram/store_fixture.h"

using namespace nvram_test;

namespace {

// Rewrites the header of the record at `at` with a new Size, keeping the check valid.
void Resize(uint8_t* store, uint32_t at, uint32_t size) {
  uint32_t word = fwimage::NvramHeaderWord(size, store[at + 3] & 0x0F);
  for (int i = 0; i < 4; i++) store[at + i] = (uint8_t)(word >> (8 * i));
}

TEST(NvramDamage, SizeRunningPastTheMap) {
  auto w = Writer();
  w.Place(Filler(0x400));
  uint32_t last = w.Place(Var(u"Tail", {1, 2, 3}));
  GuardedStore s(w);
  Resize(s.data(), last, 0x5CE - last + 1);  // one byte into the map's signature
  EXPECT_EQ(Get(s.view(), u"Tail", kVendor), EFI_NOT_FOUND);
  Resize(s.data(), last, 0xFFFFFF);
  EXPECT_EQ(Get(s.view(), u"Tail", kVendor), EFI_NOT_FOUND);
  EXPECT_TRUE(Names(s.view()).size() == 1);
  Resize(s.data(), last, 0x5CE - last);  // ending exactly at the map is fine
  UINT32 size = 0;
  EXPECT_EQ(nvram::LookupVariable(s.view(), u"Tail", &kVendor, nullptr, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 0x5CEu - last - 32);  // 32 bytes in front of the data
}

// Records whose Size is too short for their own fields; the store ends right after them.
TEST(NvramDamage, FieldsPastTheRecordsSize) {
  struct Case {
    const char* what;
    NvramRecordSpec record;
    uint32_t size;
  } cases[] = {
      {"GUID past Size", Var(u"Ab", {}), 12},
      {"no attribute byte", Var(u"Ab", {}), 21},
      {"keyed, no attribute byte", Keyed(u"Ab", {}, 0xFC), 6},
      {"name without terminator", Var(u"Ab", {}), 26},
      {"narrow name without terminator", Narrow(u"Ab", {}), 24},
      {"half a unit", Var(u"Ab", {}), 27},
  };
  for (const Case& c : cases) {
    Bytes bytes = fwimage::EncodeNvramRecord(c.record);
    bytes.resize(c.size);
    Bytes store(Small().Size(), 0xFF);
    const uint32_t at = 0x5CE - c.size - 5;  // the header still passes the map rule
    std::copy(bytes.begin(), bytes.end(), store.begin() + at);
    // A leading record of the right size leads to it.
    Bytes lead = fwimage::EncodeNvramRecord(Filler(at));
    std::copy(lead.begin(), lead.end(), store.begin());
    GuardedStore s(store, Small());
    Resize(s.data(), at, c.size);
    const EFI_GUID& g = c.record.key ? kSetupVendor : kVendor;
    EXPECT_EQ(Get(s.view(), u"Ab", g), EFI_NOT_FOUND) << c.what;
    EXPECT_EQ(Names(s.view()).size(), 1u) << c.what;
  }
}

// Store ends: the last record runs up to the map, the geometry is odd, the cursor wild.
TEST(NvramDamage, WalksStopAtTheEndOfTheRecordArea) {
  Bytes store(Small().Size(), 0x00);  // headers of zero bytes: Size 0
  GuardedStore zeros(store, Small());
  EXPECT_EQ(Get(zeros.view(), u"A", kVendor), EFI_NOT_FOUND);
  auto w = Writer();
  while (w.Next() + 0x100 < w.LogicalLength()) w.Place(Filler(0x100));
  w.Place(Filler(w.LogicalLength() - w.Next()));
  GuardedStore full(w);
  EXPECT_EQ(Get(full.view(), u"Missing", kVendor), EFI_NOT_FOUND);
  EXPECT_EQ(Names(full.view()).size(), 6u);
  UINT32 cursor = 0xFFFFFFFE, size = 8;
  CHAR16 name[4] = {u'z', 0};
  EFI_GUID g;
  EXPECT_EQ(nvram::NextVariable(full.view(), &size, name, &g, &cursor), EFI_NOT_FOUND);
  cursor = 0x5CC;
  EXPECT_EQ(nvram::NextVariable(full.view(), &size, name, &g, &cursor), EFI_NOT_FOUND);
  const nvram::StoreView odd[] = {{full.data(), 1, 0x600}, {full.data(), 6, 40}, {full.data(), 0, 0}};
  for (const auto& v : odd) EXPECT_EQ(Get(v, u"Missing", kVendor), EFI_NOT_FOUND);
}

// A gap that reaches into the map: a header that starts just before it would take its last
// bytes from past the store; the walk ends there instead.
TEST(NvramDamage, HeaderSplitByAGapOverTheLastBlock) {
  auto w = Writer(true, {{0xFF, 0}, {0xFF, 0}, {0xFF, 0}, {0xFF, 0}, {0xFF, 0}});
  w.Place(Filler(0x500 - 2));
  GuardedStore s(w);
  s.data()[0x4FE] = 0x20;  // header bytes that are not erased
  s.data()[0x4FF] = 0x00;
  EXPECT_EQ(Get(s.view(), u"Missing", kVendor), EFI_NOT_FOUND);
}

}  // namespace

namespace {

// A record that cannot match (its name has no terminator before its end, or its Size leaves
// no room for its fields) is stepped over by its Size: the variables after it stay visible
// to the lookup and the enumeration alike.
TEST(NvramDamage, TornRecordIsSteppedOver) {
  struct Case {
    const char* what;
    NvramRecordSpec record;
    uint32_t size;
  } cases[] = {
      {"narrow name without terminator", Narrow(u"Setu", {}), 26},
      {"name without terminator", Var(u"Setup", {}), 32},
      {"half a unit", Var(u"Setup", {}), 33},
      {"GUID past Size", Var(u"Ab", {}), 12},
      {"no attribute byte", Var(u"Ab", {}), 21},
      {"keyed, no attribute byte", Keyed(u"Ab", {}, 0xFC), 6},
      {"extended, no attribute byte", Var(u"Ab", {}), 24},
  };
  for (Case& c : cases) {
    if (std::string(c.what).starts_with("extended")) c.record.extension = 0u;
    auto w = Writer();
    Bytes torn = fwimage::EncodeNvramRecord(c.record);
    torn.resize(c.size);
    w.WriteAt(0, torn);
    w.Place(Var(u"Setup", {0x42}));
    GuardedStore s(w);
    Resize(s.data(), 0, c.size);
    Bytes out;
    EXPECT_EQ(Get(s.view(), u"Setup", kVendor, &out), EFI_SUCCESS) << c.what;
    EXPECT_EQ(out, Bytes{0x42}) << c.what;
    EXPECT_EQ(Get(s.view(), u"Setu", kVendor), EFI_NOT_FOUND) << c.what;
    EXPECT_EQ(Names(s.view()), std::vector<std::u16string>{u"Setup"}) << c.what;
  }
}

// A Size below the header's own four bytes cannot be stepped by: the next "header" would
// overlap this one. Here an inactive record of Size 3 is followed, three bytes on, by a
// valid record whose first byte is the inactive record's State; the walk ends instead.
TEST(NvramDamage, SizeBelowTheHeaderEndsTheWalk) {
  auto w = Writer();
  w.WriteAt(0, {0x03, 0x00, 0x00});  // 0xC0000003, valid with RECORD_ACTIVE clear
  NvramRecordSpec setup = Var(u"Setup", Bytes(0xC0 - 34, 0x42));  // Size 0xC0
  EXPECT_EQ(w.Place(setup), 3u);
  GuardedStore s(w);
  ASSERT_EQ(s.data()[3], 0xC0);
  EXPECT_EQ(Get(s.view(), u"Setup", kVendor), EFI_NOT_FOUND);
  EFI_STATUS last = EFI_SUCCESS;
  EXPECT_TRUE(Names(s.view(), &last).empty());
  EXPECT_EQ(last, EFI_NOT_FOUND);
}

// A header of Size 0 cannot be stepped over, whether or not the record is active: the walks
// end there. Run in a child that an alarm ends, so that a walk that loops fails.
TEST(NvramDamage, SizeZeroEndsTheWalkWhateverTheState) {
  for (uint32_t word : {0xF0000000u, 0xF1000000u, 0xE3000000u}) {
    auto w = Writer();
    w.WriteAt(0, {(uint8_t)word, (uint8_t)(word >> 8), (uint8_t)(word >> 16), (uint8_t)(word >> 24)});
    w.Place(Var(u"Setup", {0x42}));
    GuardedStore s(w);
    EXPECT_EXIT(
        {
          alarm(2);
          EFI_STATUS last = EFI_SUCCESS;
          bool ok = Get(s.view(), u"Setup", kVendor) == EFI_NOT_FOUND;
          ok = ok && Names(s.view(), &last).empty() && last == EFI_NOT_FOUND;
          _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << std::hex << word;
  }
}

// The last record may end exactly at the end of the record area, not one byte past it:
// without a map the area ends at the map's signature, with a gap over block 5 at the start
// of block 5, where the logical byte one past the end lies one past the store itself.
TEST(NvramDamage, RecordEndingOneBytePastTheArea) {
  struct Case {
    const char* what;
    bool gapOverBlock5;
    uint32_t areaEnd;
  } cases[] = {{"no map", false, 0x5CE}, {"gap over block 5", true, 0x500}};
  for (const Case& c : cases) {
    for (uint32_t past : {0u, 1u}) {
      auto w = c.gapOverBlock5 ? Writer(true, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {BLOCK_NEXT_IS_GAP, 0}}) : Writer();
      ASSERT_EQ(w.LogicalLength(), c.areaEnd) << c.what;
      w.Place(Filler(0x400));
      const uint32_t last = w.Next();
      w.Place(Var(u"Tail", Bytes(c.areaEnd - last - 32, 7)));
      GuardedStore s(w);
      Resize(s.data(), last, c.areaEnd - last + past);
      UINT32 size = 0;
      EXPECT_EQ(nvram::LookupVariable(s.view(), u"Tail", &kVendor, nullptr, &size, nullptr),
                past ? EFI_NOT_FOUND : EFI_BUFFER_TOO_SMALL)
          << c.what << " " << past;
      if (!c.gapOverBlock5) EXPECT_EQ(Names(s.view()).size(), past ? 1u : 2u) << c.what << " " << past;
    }
  }
}

// A UTF-16 name whose terminator starts on the record's last byte has no terminator inside
// the record, even when the byte after the record is 0 (here the low Size byte of a record
// of 0x100 bytes): the record is torn and stepped over, in place and across a gap alike.
TEST(NvramDamage, Utf16TerminatorStraddlingTheRecordsEnd) {
  for (bool gap : {false, true}) {
    auto w = gap ? Writer(true, {{0, 0}, {BLOCK_NEXT_IS_GAP, 0}}) : Writer();
    // Across the gap: the name's first unit lies before GapStart (0x200), the rest after it.
    const uint32_t at = gap ? 0x200 - 24 : 0;
    if (at) w.Place(Filler(at));
    Bytes torn = fwimage::EncodeNvramRecord(Var(u"Ab", {}));
    torn.resize(27);  // 'A' 'b', then the first byte of the terminator
    w.WriteAt(at, torn);
    w.Place(Var(u"Setup", Bytes(0x100 - 34, 0x42)));
    GuardedStore s(w);
    ASSERT_EQ(s.data()[w.Physical(at + 27)], 0x00);
    Resize(s.data(), at, 27);
    EXPECT_EQ(Get(s.view(), u"Ab", kVendor), EFI_NOT_FOUND) << gap;
    EXPECT_EQ(Get(s.view(), u"Setup", kVendor), EFI_BUFFER_TOO_SMALL) << gap;
    if (!gap) EXPECT_EQ(Names(s.view()), std::vector<std::u16string>{u"Setup"});
  }
}

}  // namespace
