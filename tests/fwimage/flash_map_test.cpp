#include "tools/fwimage/lib/flash_map.h"

#include <gtest/gtest.h>

#include "tools/fwimage/lib/section.h"
#include "tools/fwimage/lib/volume.h"

using namespace fwimage;

namespace {

const EFI_GUID kName = GuidOf("5C60F367-A505-419A-859E-2A4FF6CA6FE5");

// A flash of 1 MiB ending at 4 GiB: a named volume near the bottom, a non-erased blob, the
// rest erased. The map's boxes cover the flash once, top first.
TEST(FlashMap, CoversTheFlashWithVolumesAndWhatLiesBetween) {
  VolumeSpec v;
  v.size = 0x10000;
  v.fvName = kName;
  v.files = {{AprioriFile({kName})}};
  Bytes vol = Volume(v);
  Bytes flash(0x100000, 0xFF);
  std::copy(vol.begin(), vol.end(), flash.begin() + 0x20000);
  flash[0x80000] = 0;
  std::vector<MapRegion> regions = MapRegions(flash, {{"MainVolume", kName}});
  size_t covered = 0, previous = flash.size();
  for (const auto& r : regions) {
    EXPECT_EQ(r.offset + r.size, previous) << r.name;
    previous = r.offset;
    covered += r.size;
  }
  EXPECT_EQ(covered, flash.size());
  ASSERT_EQ(regions.size(), 3u);  // the span above the volume holds a non-erased byte: not erased as a whole
  EXPECT_EQ(regions[0].kind, "data");
  EXPECT_EQ(regions[1].kind, "volume");
  EXPECT_EQ(regions[1].name, "MainVolume");
  EXPECT_EQ(regions[1].details[0], "0xFFF20000 - 0xFFF2FFFF, 64 KiB");
  EXPECT_EQ(regions[1].details[1], "not in the flash layout table");
  EXPECT_GT(regions[1].fill, 0.0);
  EXPECT_LT(regions[1].fill, 0.01);
  EXPECT_EQ(regions[2].kind, "erased");
  std::string svg = FlashMapSvg(flash, {{"MainVolume", kName}});
  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  EXPECT_NE(svg.find(">MainVolume</text>"), std::string::npos);
  EXPECT_NE(svg.find(">not erased</text>"), std::string::npos);
  EXPECT_EQ(svg, FlashMapSvg(flash, {{"MainVolume", kName}}));  // the same image, the same picture
}

// What holds no volume is not a flash image: the map refuses it, as inspect reports it.
TEST(FlashMap, RefusesWhatIsNotAFlashImage) {
  EXPECT_THROW(MapRegions(Bytes(0x1000, 0xFF)), Error);
  EXPECT_THROW(FlashMapSvg(Bytes(100, 0x4D)), Error);
}

// The map opens compressed sections within the same budget inspect takes.
TEST(FlashMap, ExpandsWithinTheBudgetItIsGiven) {
  VolumeSpec inner;
  inner.files = {{AprioriFile({kName})}};
  FileSpec image;
  image.name = kName;
  image.type = EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE;
  image.data = CompressionSection(FvImageSection(Volume(inner)), EFI_STANDARD_COMPRESSION);
  VolumeSpec v;
  v.size = 0x10000;
  v.files = {{image}};
  Bytes vol = Volume(v);
  Bytes flash(0x100000, 0xFF);
  std::copy(vol.begin(), vol.end(), flash.begin());
  auto nested = [&](size_t budget) {
    InspectOptions o;
    o.expandBudget = budget;
    for (const auto& r : MapRegions(flash, {}, o))
      for (const auto& part : r.parts)
        if (part.kind == "nested") return true;
    return false;
  };
  EXPECT_TRUE(nested(1u << 20));
  bool named = false;
  for (const auto& r : MapRegions(flash))
    for (const auto& line : r.details) named |= line.find("holds volume") != std::string::npos;
  EXPECT_TRUE(named);
  EXPECT_FALSE(nested(16));
}

}  // namespace
