// inspect on variable stores: what it prints for each record and where it reports damage.
#include <gtest/gtest.h>

#include "nvram/store_format.h"
#include "tools/fwimage/lib/inspect_nvram.h"

namespace fwimage {
namespace {

const NvramGeometry kBoard{NVRAM_BLOCK_COUNT, NVRAM_BLOCK_SIZE};
const EFI_GUID kVendor = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};

NvramRecordSpec Rec(std::u16string name, Bytes data) {
  NvramRecordSpec r = NvramVariable(std::move(name), kVendor, std::move(data));
  r.nameAttributes = NAME_BOOT_SERVICE | NAME_RUNTIME;
  return r;
}

NvramStoreWriter Sample(bool map = false) {
  std::vector<NvramMapEntry> entries(6, NvramMapEntry{0, 0});
  entries[1].flags = BLOCK_NEXT_IS_GAP;
  NvramStoreWriter w(kBoard, map, entries);
  NvramRecordSpec old = Rec(u"Count", {1});
  old.active = false;
  old.narrow = true;
  old.key = 0xFE;
  w.Place(old);
  NvramRecordSpec live = old;
  live.active = true;
  live.data = {2};
  w.Place(live);
  NvramRecordSpec lost = Rec(u"Lost", {});
  lost.key = 0x42;
  w.Place(lost);
  w.Place(Rec(u"Long", Bytes(20, 0xAB)));
  return w;
}

TEST(InspectNvram, StoreAlonePrintsEveryRecord) {
  NvramInspection r = InspectNvram(Sample().Store(), {{"gVendor", kVendor}});
  ASSERT_TRUE(r.found);
  EXPECT_TRUE(r.problems.empty());
  const char* lines[] = {
      "nvram @0x00000000 6 blocks of 0x10000, no block map",
      ("record 0x00000 @0x00000000 superseded size 0xE header ok key 0xFE = 8BE4DF61-93CA-11D2-AA0D-00E098032B8C "
       "\"Count\" narrow attributes BS,RT data 1: 01"),
      "record 0x0000E @0x0000000E live size 0xE header ok key 0xFE",
      "record 0x0001C @0x0000001C live size 0x11 header ok",
      "key 0x42 (not in the table) \"Lost\" attributes BS,RT data 0\n",
      "gVendor \"Long\" attributes BS,RT data 20: AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB ...",
      "end at logical 0x61: erased header",
  };
  for (const char* l : lines) EXPECT_NE(r.text.find(l), std::string::npos) << l << "\n" << r.text;
}

// In a 16 MiB flash ending at 4 GiB the board's store lies at offset 0x580000; a record
// split by the gap shows its logical offset and the physical place of its header.
TEST(InspectNvram, FlashImageAndGapOffsets) {
  NvramStoreWriter w = Sample(true);
  w.Place(Rec(u"Fill", Bytes(0x20000 - 8 - w.Next() - 32, 0)));
  w.Place(Rec(u"Split", {9, 9}));
  Bytes flash(0x1000000, 0xFF);
  std::copy(w.Store().begin(), w.Store().end(), flash.begin() + 0x580000);
  NvramInspection r = InspectNvram(flash);
  ASSERT_TRUE(r.found);
  EXPECT_TRUE(r.problems.empty());
  EXPECT_NE(r.text.find("block map, gap [0x20000, 0x30000) by BLOCK_NEXT_IS_GAP of entry 1"), std::string::npos) << r.text;
  EXPECT_NE(r.text.find("record 0x1FFF8 @0x0059FFF8 live size 0x24 header ok 11223344-5566-7788-99AA-BBCCDDEEFF00 \"Split\""), std::string::npos)
      << r.text;
  EXPECT_FALSE(InspectNvram(Bytes(0x100000, 0xFF)).found);  // the store's address is not in it
}

TEST(InspectNvram, DamageIsReportedWithItsOffset) {
  Bytes store = Sample().Store();
  store[0x1C + 3] ^= 0x10;  // breaks the header check of "Lost"
  NvramInspection r = InspectNvram(store);
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].offset, 0x1Cu);
  EXPECT_NE(r.problems[0].message.find("fails its check"), std::string::npos);
  EXPECT_NE(r.text.find("record 0x0001C @0x0000001C live size 0x11 header BAD: DAMAGED, header 0xA3000011 fails its "
                        "check; the walk ends here"),
            std::string::npos)
      << r.text;
  store = Sample().Store();
  store[0x100] = 0x00;  // a byte after the end marker
  r = InspectNvram(store);
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_NE(r.problems[0].message.find("no reader reaches"), std::string::npos);
  store = Sample().Store();
  PutU32(store, 0x1C, NvramHeaderWord(0x9, 0x03));  // keyed "Lost" cut inside its name
  r = InspectNvram(store);
  ASSERT_FALSE(r.problems.empty());
  EXPECT_EQ(r.problems[0].offset, 0x1Cu);
  EXPECT_NE(r.problems[0].message.find("terminator"), std::string::npos) << r.problems[0].message;
}

}  // namespace
}  // namespace fwimage
