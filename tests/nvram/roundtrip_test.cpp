// What the layout's [nvram] table builds, the firmware's reader finds: every data form,
// keyed and narrow records, superseded copies, with and without a gap.
#include <gtest/gtest.h>

#include "tools/fwimage/lib/toml_checked.h"

#include "nvram/store_enum.h"
#include "nvram/store_lookup.h"
#include "tests/nvram/store_fixture.h"
#include "tools/fwimage/lib/nvram_layout.h"

using namespace nvram_test;

namespace {

// The text must hold an [nvram] table, because the result of get is dereferenced. "Vendor" is the
// one GUID name handed to the parser, which is why "Nope" serves as an unknown name below. File
// paths are taken relative to PEI_ROOT.
fwimage::NvramLayout Parse(const std::string& text) {
  toml::table root = toml::parse(text);
  return fwimage::ParseNvramLayout(*root.get("nvram"), {{"Vendor", kVendor}},
                                   [](const std::string& p, const std::string&) { return std::string(PEI_ROOT) + "/" + p; });
}

const char* kVariables = R"(
[[nvram.variable]]
name = "Counter"
guid = "8BE4DF61-93CA-11D2-AA0D-00E098032B8C"
keyed = true
narrow = true
u32 = [7]
  [[nvram.variable.superseded]]
  u32 = [5]
  [[nvram.variable.superseded]]
  u32 = [6]

[[nvram.variable]]
name = "Table"
guid = "Vendor"
attributes = ["BOOT_SERVICE"]
u16 = [0x1234, 0xABCD]

[[nvram.variable]]
name = "Text"
guid = "Vendor"
text = "en-US"

[[nvram.variable]]
name = "Bytes\u0101"
guid = "Vendor"
extension = 0xCAFE
hex = "de ad be ef"

[[nvram.variable]]
name = "Wide"
guid = "Vendor"
u64 = [0x0102030405060708]

[[nvram.variable]]
name = "Orphan"
key = 0x42
u8 = [1, 2]
)";

// A failed ASSERT ends this function alone; the calling test goes on to its own checks. Orphan is
// not looked up, as the layout gives it a key but no GUID.
void ExpectVariables(const nvram::StoreView& v) {
  Bytes data;
  UINT32 attributes = 0;
  ASSERT_EQ(Get(v, u"Counter", kGlobal, &data, &attributes), EFI_SUCCESS);
  // The live 7 must come back, low byte first, and not the superseded 5 or 6.
  EXPECT_EQ(data, (Bytes{7, 0, 0, 0}));
  EXPECT_EQ(attributes, 0x7u);
  ASSERT_EQ(Get(v, u"Table", kVendor, &data, &attributes), EFI_SUCCESS);
  EXPECT_EQ(data, (Bytes{0x34, 0x12, 0xCD, 0xAB}));
  // Naming BOOT_SERVICE alone gives 0x3, so the non-volatile bit comes with it; Counter, which
  // names no attributes, gets 0x7.
  EXPECT_EQ(attributes, 0x3u);
  ASSERT_EQ(Get(v, u"Text", kVendor, &data), EFI_SUCCESS);
  EXPECT_EQ(data, (Bytes{'e', 'n', '-', 'U', 'S'}));
  EXPECT_EQ(Get(v, u"Bytes\u0101", kVendor), EFI_NOT_FOUND);  // extended: enumerated, never looked up
  ASSERT_EQ(Get(v, u"Wide", kVendor, &data), EFI_SUCCESS);
  EXPECT_EQ(data, (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(NvramRoundTrip, LayoutToReaderWithoutAGap) {
  fwimage::NvramLayout l = Parse("[nvram]\noffset = 0\nblocks = 6\nblock_size = 0x100\n" + std::string(kVariables));
  EXPECT_EQ(l.store.records.size(), 8u);
  GuardedStore s(fwimage::BuildNvramStore(l.store), Small());
  ExpectVariables(s.view());
  EXPECT_EQ(Names(s.view()),
            (std::vector<std::u16string>{u"Counter", u"Table", u"Text", u"Bytes\u0101", u"Wide", u"Orphan"}));
}

// Block 1 is the gap: the records run through it, whatever lies in it.
TEST(NvramRoundTrip, LayoutToReaderAcrossAGap) {
  for (const char* map : {"gap = 1", "entries = [{flags = 0, data_end = 0xC0}, {flags = [\"IS_GAP\"]}]"}) {
    // Two hex digits make one byte, so Pad carries 0x96 bytes of 0xAA. It stands before the other
    // variables to push them on towards block 1, which starts at 0x100.
    fwimage::NvramLayout l = Parse(std::string("[nvram]\noffset = 0\nblocks = 6\nblock_size = 0x100\n[nvram.map]\n") +
                                   map + "\n[[nvram.variable]]\nname = \"Pad\"\nguid = \"Vendor\"\nhex = \"" +
                                   std::string(2 * 0x96, 'a') + "\"\n" + kVariables);
    Bytes bytes = fwimage::BuildNvramStore(l.store);
    // Zeros over offsets 0x100 to 0x1FF, the whole of block 1: data taken from the gap would not
    // match what ExpectVariables wants.
    for (size_t i = 0x100; i < 0x200; i++) bytes[i] = 0x00;
    GuardedStore s(bytes, Small());
    ExpectVariables(s.view());
    EXPECT_TRUE(Names(s.view()).empty()) << map;  // a store with a map is not enumerated
  }
}

// Each case must throw fwimage::Error with the given text somewhere in its message. Big has 0xC00
// hex digits, so 0x600 bytes of data: as much as the six blocks together, with no room left for
// its name. Gap 6 is one past the last block, 5.
TEST(NvramRoundTrip, LayoutErrorsNameTheVariable) {
  struct Case {
    std::string text, message;
  } cases[] = {
      {"[[nvram.variable]]\nname = \"Big\"\nguid = \"Vendor\"\nhex = \"" + std::string(0xC00, '0') + "\"",
       "variable 'Big': does not fit"},
      {"[[nvram.variable]]\nname = \"A\"\nguid = \"Vendor\"\nkeyed = true", "variable 'A': 11223344"},
      {"[[nvram.variable]]\nname = \"B\"\nguid = \"Nope\"", "variable 'B': 'Nope'"},
      {"[[nvram.variable]]\nname = \"C\"\nguid = \"Vendor\"\ntext = \"x\"\nhex = \"00\"", "variable 'C': give the data once"},
      {"[[nvram.variable]]\nname = \"D\"\nguid = \"Vendor\"\nnarrow = true\ntext = \"x\"\ncolour = 1", "unknown key 'colour'"},
      {"[[nvram.variable]]\nname = \"\u0101\"\nguid = \"Vendor\"\nnarrow = true", "variable '\u0101': a narrow name"},
      {"[[nvram.variable]]\nname = \"E\"\nguid = \"Vendor\"\nu8 = [256]", "variable 'E': u8 entries"},
      {"[[nvram.variable]]\nname = \"F\"\nguid = \"Vendor\"\nfile = \"no/such/file\"", "no/such/file"},
      {"[nvram.map]\ngap = 6", "gap"},
  };
  for (const Case& c : cases) {
    try {
      fwimage::NvramLayout l = Parse("[nvram]\noffset = 0\nblocks = 6\nblock_size = 0x100\n" + c.text);
      // Parsing and this call share one try, so an error raised by either counts.
      fwimage::NvramRegion(l);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const fwimage::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
