// One reading of a flash for inspect and map: the builder's description names what the layout
// named, the variable store is found wherever it lies, the flash layout table is
// cross-checked, and images on their own are shown.
#include "tools/fwimage/lib/flash_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/fwimage/test_pe.h"
#include "tools/fwimage/lib/flash_map.h"
#include "tools/fwimage/lib/inspect_image.h"
#include "tools/fwimage/lib/layout.h"
#include "tools/fwimage/lib/nvram_store.h"
#include "tools/fwimage/lib/pe_image.h"
#include "tools/fwimage/lib/volume.h"

using namespace fwimage;

namespace {

// A 1 MiB flash: a store of 4 x 0x4000 at 0x20000, MAIN (named by its layout, holding a
// PEIM with a UI name) at 0x40000, the boot volume with the a priori file naming the PEIM.
const char* kLayout = R"(
[flash]
size = 0x100000
[nvram]
offset = 0x20000
blocks = 4
block_size = 0x4000
  [[nvram.variable]]
  name = "Seed"
  guid = "5D2C6A0E-7B41-4C8E-9F36-2A1B8C4D7E90"
  u8 = [1]
[[volume]]
name = "MAIN"
offset = 0x40000
size = 0x10000
flags = ["PUBLISH_PRE_MEMORY"]
apriori = ["Peim"]
  [[volume.file]]
  name = "7A5E4B1D-2C3F-4E6A-9B8C-1D2E3F405162"
  label = "Peim"
  type = "PEIM"
  pe = "peim.efi"
  ui = "SamplePeim"
[[volume]]
name = "BOOT"
boot = true
  [[volume.file]]
  name = "gEfiFfsVolumeTopFileGuid"
  type = "RAW"
  raw = "top.bin"
  top = true
)";

class FlashModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("fwimage_model_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    WriteFile(dir_ / "peim.efi", testpe::Make());
    WriteFile(dir_ / "top.bin", Bytes(16, 0x90));
    LayoutOptions o;
    o.baseDir = dir_.string();
    flash_ = BuildFlashFromText(kLayout, o).image;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  Bytes flash_;
};

bool Mentions(const ImageTree& t, const std::string& text) {
  for (const auto& p : t.problems)
    if (p.message.find(text) != std::string::npos) return true;
  return false;
}

// The store takes its span out of what the volumes leave: inspect and map see one flash.
TEST_F(FlashModelTest, TheStoreIsFoundByTheDescriptionAndCarvedOutOfTheUncoveredSpans) {
  FlashModel m = ReadFlash(flash_);
  ASSERT_TRUE(m.tree.problems.empty()) << FormatTree(m.tree);
  ASSERT_TRUE(m.store);
  EXPECT_EQ(m.store->offset, 0x20000u);
  EXPECT_EQ(m.store->geometry.blockCount, 4u);
  EXPECT_EQ(m.store->geometry.blockSize, 0x4000u);
  EXPECT_EQ(m.store->foundBy, "the flash description");
  size_t at = 0;
  for (const auto& a : m.areas) {
    EXPECT_EQ(a.offset, at);
    at += a.size;
  }
  EXPECT_EQ(at, flash_.size());
  for (const auto& u : m.tree.uncovered) {
    EXPECT_TRUE(u.offset + u.size <= 0x20000 || u.offset >= 0x30000) << Hex(u.offset);
    EXPECT_TRUE(u.erased) << Hex(u.offset);
  }
  // Without a description (an image some other tool made) the block map in force finds it.
  Bytes other(0x100000, 0xFF);
  NvramStoreSpec spec;
  spec.geometry = {4, 0x4000};
  spec.map = true;
  Bytes store = BuildNvramStore(spec);
  std::copy(store.begin(), store.end(), other.begin() + 0x8000);
  std::copy(flash_.begin() + 0x40000, flash_.begin() + 0x50000, other.begin() + 0x40000);
  m = ReadFlash(other);
  ASSERT_TRUE(m.store);
  EXPECT_EQ(m.store->offset, 0x8000u);
  EXPECT_EQ(m.store->geometry.blockSize, 0x4000u);
  EXPECT_EQ(m.store->foundBy, "its block map");
}

// Every volume the table lists must be there and whole: a damaged signature, a changed
// length or a damaged header is damage, not a volume that silently disappears.
TEST_F(FlashModelTest, EveryVolumeTheLayoutTableListsMustBeThereAndWhole) {
  struct Case {
    const char* what;
    size_t at;
    Bytes bytes;
    const char* message;
  } cases[] = {{"signature", 0x40028, {'X'}, "there is no volume header there"},
               {"FvLength", 0x40020, {0x00, 0x80, 0x00}, "the volume there has FvLength 0x8000"},
               {"header checksum", 0x40032, {0x12}, "its header is damaged"}};
  for (const auto& c : cases) {
    Bytes b = flash_;
    std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + (long)c.at);
    FlashModel m = ReadFlash(b);
    EXPECT_TRUE(Mentions(m.tree, "the flash layout table lists a volume at 0x00040000")) << c.what << FormatTree(m.tree);
    EXPECT_TRUE(Mentions(m.tree, c.message)) << c.what << FormatTree(m.tree);
  }
}

// Files are named at their node and in the a priori list (the layout's label, carried in the
// description, and the UI name), offsets carry their addresses.
TEST_F(FlashModelTest, InspectNamesFilesAndPrintsAddresses) {
  FlashModel m = ReadFlash(flash_);
  std::string tree = FormatTree(m.tree, {}, m.base, LabelsOf(m));
  EXPECT_NE(tree.find("volume @0x00040000 [0xFFF40000]"), std::string::npos) << tree;
  EXPECT_NE(tree.find("7A5E4B1D-2C3F-4E6A-9B8C-1D2E3F405162 (Peim) \"SamplePeim\" PEIM valid"), std::string::npos) << tree;
  EXPECT_NE(tree.find("order: 7A5E4B1D-2C3F-4E6A-9B8C-1D2E3F405162 (Peim) \"SamplePeim\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("uncovered @0x00000000 [0xFFF00000] size 0x20000: erased"), std::string::npos) << tree;
}

// The map labels volumes by the layout's names, draws their files and the store, keeps
// small regions visible and says what its colours mean.
TEST_F(FlashModelTest, TheMapShowsTheLayoutsNamesFilesAndALegend) {
  std::vector<MapRegion> regions = MapRegions(flash_);
  std::vector<std::string> names;
  for (const auto& r : regions) names.push_back(r.name);
  EXPECT_NE(std::find(names.begin(), names.end(), "MAIN"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "BOOT"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "NVRAM store"), names.end());
  for (const auto& r : regions)
    if (r.name == "MAIN") {
      bool peim = false;
      for (const auto& p : r.parts) peim |= p.kind == "file" && p.name == "SamplePeim";
      EXPECT_TRUE(peim);
    }
  std::string svg = FlashMapSvg(flash_);
  for (const char* text : {">MAIN</text>", ">BOOT</text>", ">NVRAM store</text>", ">nested volume</text>", ">erased</text>"})
    EXPECT_NE(svg.find(text), std::string::npos) << text;
}

// An image alone is shown by its headers: what `te` writes can be examined.
TEST(InspectImage, ShowsHeadersSectionsRelocationsAndEntry) {
  for (bool te : {false, true}) {
    Bytes pe = testpe::Make();
    Bytes image = te ? ConvertToTe(pe) : pe;
    std::string text = FormatImage(image);
    EXPECT_NE(text.find(te ? "TE image, machine IA32" : "PE32 image, machine IA32"), std::string::npos) << text;
    EXPECT_NE(text.find("section '.text' RVA 0x200"), std::string::npos) << text;
    EXPECT_NE(text.find("relocations: 1 blocks; type 0 x1 type 3 x1"), std::string::npos) << text;
    EXPECT_NE(text.find("entry RVA " + Hex(testpe::kEntry)), std::string::npos) << text;
    EXPECT_EQ(text.find("problems:"), std::string::npos) << text;
  }
  Bytes pe = testpe::Make();
  PutU32(pe, testpe::kReloc + 4, 2);
  EXPECT_NE(FormatImage(pe).find("problems:"), std::string::npos);
  EXPECT_THROW(FormatImage(Bytes(16, 0x90)), Error);
}

}  // namespace
