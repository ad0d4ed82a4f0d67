// The parser behind `fwimage inspect` on damaged input: every problem is reported with its
// offset, nothing reads past the buffer (run under ASan by the fuzz build), nothing loops.
#include "tools/fwimage/lib/inspect.h"

#include <gtest/gtest.h>

#include "tests/fwimage/test_pe.h"
#include "tools/fwimage/lib/section.h"
#include "tools/fwimage/lib/volume.h"

using namespace fwimage;

namespace {

const EFI_GUID kName = GuidOf("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");

Bytes SampleVolume() {
  FileSpec peim;
  peim.name = kName;
  peim.type = EFI_FV_FILETYPE_PEIM;
  peim.data = SectionStream({Pe32Section(testpe::Make()), DepexSectionFromText("gEfiPeiStallPpiGuid"),
                             CompressionSection(SectionStream({RawSection({1, 2, 3}), UserInterfaceSection("x")}))});
  VolumeSpec inner;
  inner.files = {{peim}};
  FileSpec holder;
  holder.name = kName;
  holder.type = EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE;
  holder.data = FvImageSection(Volume(inner));
  VolumeSpec v;
  v.fvName = kName;
  v.files = {{AprioriFile({kName})}, {peim}, {holder}};
  return Volume(v);
}

bool Mentions(const ImageTree& t, size_t offset, const std::string& text) {
  for (const auto& p : t.problems)
    if (p.offset == offset && p.message.find(text) != std::string::npos) return true;
  return false;
}

TEST(Inspect, EveryTruncationIsReportedNotFatal) {
  Bytes full = SampleVolume();
  ASSERT_TRUE(ParseImage(full).problems.empty()) << FormatTree(ParseImage(full));
  for (size_t len = 0; len < full.size(); len += (len < 0x800 ? 1 : 61)) {
    Bytes cut(full.begin(), full.begin() + (long)len);
    ImageTree t = ParseImage(cut);
    EXPECT_FALSE(t.problems.empty()) << len;
    FormatTree(t);
  }
}

TEST(Inspect, RandomDamageNeverCrashes) {
  Bytes full = SampleVolume();
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 3000; round++) {
    Bytes b = full;
    for (int n = 1 + (int)(next() % 4); n > 0; n--) b[(next() >> 8) % 0x400] = (uint8_t)(next() >> 16);
    FormatTree(ParseImage(b));
  }
}

TEST(Inspect, CraftedDamageIsReportedAtItsOffset) {
  Bytes base = SampleVolume();
  ImageTree good = ParseVolumeAt(base, 0);
  size_t file = good.volumes[0].files[1].offset;
  size_t section = good.volumes[0].files[1].sections[0].offset;
  struct Case {
    const char* what;
    size_t at;
    Bytes bytes;
    size_t reportedAt;
    const char* message;
  } cases[] = {
      {"file size 0", file + 20, {0, 0, 0}, file, "below its header"},
      {"file size past the end", file + 20, {0xFF, 0xFF, 0x7F}, file, "past the volume end"},
      {"header checksum", file + 16, {0x00}, file, "header checksum"},
      {"data checksum", file + 17, {0x00}, file, "data checksum"},
      {"section size 0", section, {0, 0, 0}, section, "below its header"},
      {"section size past the file", section, {0xFF, 0xFF, 0x00}, section, "past the end of its stream"},
      {"FvLength huge", 0x20, {0, 0, 0, 0, 1}, 0x20, "FvLength"},
      {"extended header far away", 0x34, {0xF0, 0xFF}, 0x34, "extended header offset"},
      {"header length odd", 0x30, {0x47, 0}, 0, "header length"},
      {"volume checksum", 0x32, {0x12, 0x34}, 0, "checksum"},
      {"state under construction", file + 23, {0xFE}, file, "file list ends"},
  };
  for (const auto& c : cases) {
    Bytes b = base;
    std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + (long)c.at);
    ImageTree t = ParseVolumeAt(b, 0);
    EXPECT_TRUE(Mentions(t, c.reportedAt, c.message)) << c.what << ":\n" << FormatTree(t);
  }
}

TEST(Inspect, NestingIsBoundedAndReported) {
  Bytes stream = RawSection({1});
  for (int i = 0; i < 40; i++) stream = GuidDefinedSection(kName, stream, 0);
  FileSpec f;
  f.name = kName;
  f.data = stream;
  VolumeSpec v;
  v.files = {{f}};
  ImageTree t = ParseVolumeAt(Volume(v), 0);
  ASSERT_EQ(t.problems.size(), 1u) << FormatTree(t);
  EXPECT_NE(t.problems[0].message.find("nested deeper than 16"), std::string::npos);
  int depth = 0;
  for (const auto* s = &t.volumes[0].files[0].sections; !s->empty(); s = &(*s)[0].children) depth++;
  EXPECT_EQ(depth, 17);
}

TEST(Inspect, FindsVolumesInAFlashAndReportsTheirOffsets) {
  Bytes vol = SampleVolume();
  Bytes flash(0x40000, 0xFF);
  std::copy(vol.begin(), vol.end(), flash.begin() + 0x10000);
  std::copy(vol.begin(), vol.end(), flash.end() - (long)vol.size());
  ImageTree t = ParseImage(flash);
  ASSERT_TRUE(t.problems.empty()) << FormatTree(t);
  ASSERT_EQ(t.volumes.size(), 2u);
  EXPECT_EQ(t.volumes[0].offset, 0x10000u);
  EXPECT_EQ(t.volumes[1].offset, flash.size() - vol.size());
  std::string text = FormatTree(t);
  EXPECT_NE(text.find("PEI_DEPEX size 0x16: PUSH gEfiPeiStallPpiGuid END"), std::string::npos) << text;
  EXPECT_NE(text.find("PE32 IA32 subsystem 11 base 0x10000 entry 0x10220"), std::string::npos) << text;
  EXPECT_TRUE(ParseImage(Bytes(0x100, 0xFF)).problems.size() == 1);  // "no firmware volume found"
}

}  // namespace
