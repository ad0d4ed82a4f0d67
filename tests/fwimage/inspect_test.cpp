// The parser behind `fwimage inspect` on damaged input: every problem is reported with its
// offset, nothing reads past the buffer (run under ASan by the fuzz build), nothing loops.
#include "tools/fwimage/lib/inspect.h"

#include <gtest/gtest.h>

#include "tests/fwimage/test_pe.h"
#include "tools/fwimage/lib/compress.h"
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
                             CompressionSection(SectionStream({RawSection({1, 2, 3}), UserInterfaceSection("x")}),
                                                EFI_STANDARD_COMPRESSION),
                             CompressionSection(SectionStream({RawSection({4, 5})}))});
  VolumeSpec inner;
  inner.files = {{peim}};
  VolumeSpec v;
  v.fvName = kName;
  v.files = {{AprioriFile({kName})}, {peim}, VolumeImageFile(GuidOf("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEF"), Volume(inner))};
  return Volume(v);
}

// Needs the exact offset but only a part of the message. Other problems may stand beside the one
// looked for, since one changed byte can trip several checks at once.
bool Mentions(const ImageTree& t, size_t offset, const std::string& text) {
  for (const auto& p : t.problems)
    if (p.offset == offset && p.message.find(text) != std::string::npos) return true;
  return false;
}

TEST(Inspect, EveryTruncationIsReportedNotFatal) {
  Bytes full = SampleVolume();
  // Without a clean baseline the loop below would prove nothing: a problem in the whole volume
  // would satisfy every expectation on the cuts.
  ASSERT_TRUE(ParseImage(full).problems.empty()) << FormatTree(ParseImage(full));
  // Tries each length from 0, the empty buffer, to 0x800, where the outer headers lie close
  // together. After that it strides by 61, an odd number, so that successive cuts still fall on
  // differing alignments.
  for (size_t len = 0; len < full.size(); len += (len < 0x800 ? 1 : 61)) {
    // A vector of its own for each cut, not a shorter view of full, so that a read past the cut
    // leaves the allocation and ASan can see it.
    Bytes cut(full.begin(), full.begin() + (long)len);
    ImageTree t = ParseImage(cut);
    EXPECT_FALSE(t.problems.empty()) << len;
    // The text is dropped on purpose. Printing a half-parsed tree must also finish without
    // touching what was never read.
    FormatTree(t);
  }
}

TEST(Inspect, RandomDamageNeverCrashes) {
  Bytes full = SampleVolume();
  uint32_t seed = 12345;
  // A linear congruential generator on uint32_t, whose overflow wraps by definition. The fixed
  // seed makes every run damage the same bytes, so a failing round can be repeated.
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 3000; round++) {
    Bytes b = full;
    // Changes one to four bytes within the first 0x400, which the volume must be long enough to
    // hold. The shifts drop the generator's low bits, which repeat after short periods. The right
    // side of an assignment is evaluated first since C++17, so the value is drawn before the
    // position.
    for (int n = 1 + (int)(next() % 4); n > 0; n--) b[(next() >> 8) % 0x400] = (uint8_t)(next() >> 16);
    FormatTree(ParseImage(b));
  }
}

TEST(Inspect, CraftedDamageIsReportedAtItsOffset) {
  Bytes base = SampleVolume();
  // Offsets come from parsing the undamaged volume, so the table below stays right when
  // SampleVolume changes size, as long as the order of its files holds.
  ImageTree good = ParseVolumeAt(base, 0);
  size_t file = good.volumes[0].files[1].offset;
  size_t section = good.volumes[0].files[1].sections[0].offset;
  // Each row overwrites bytes at one place and names the place where the problem must be reported.
  // The two differ when a field belongs to a larger unit: a bad size at file + 20 is reported at
  // the file, and an entry written over the block map's terminator at 0x40 is reported at 0x38,
  // where the map starts. FvLength is little-endian, so {0, 0, 0, 0, 1} at 0x20 makes it 4 GiB.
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
      {"block map unterminated", 0x40, {1, 0, 0, 0, 0, 0x10, 0, 0}, 0x38, "terminating {0, 0}"},
      {"state under construction", file + 23, {0xFE}, file, "file list ends"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each row keeps the damage from adding up. Checksums that a change breaks
    // are not recomputed, which is why the row's message is looked for among the problems and not
    // expected alone.
    Bytes b = base;
    std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + (long)c.at);
    ImageTree t = ParseVolumeAt(b, 0);
    EXPECT_TRUE(Mentions(t, c.reportedAt, c.message)) << c.what << ":\n" << FormatTree(t);
  }
}

TEST(Inspect, NestingIsBoundedAndReported) {
  Bytes stream = RawSection({1});
  // Wraps the raw section 40 times, well past the limit of 16, so the parser has to stop on its
  // own and not because the data ends.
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
  // Follows the first section of each level down. The count is 17 because the file's own section
  // list is level one and 16 levels of children follow. The section at the bottom is listed but
  // not opened.
  for (const auto* s = &t.volumes[0].files[0].sections; !s->empty(); s = &(*s)[0].children) depth++;
  EXPECT_EQ(depth, 17);
}

// Puts a section stream into the only file of a volume, so tests can reach it as
// volumes[0].files[0].
Bytes FileWith(const Bytes& sections) {
  FileSpec f;
  f.name = kName;
  f.data = sections;
  VolumeSpec v;
  v.files = {{f}};
  return Volume(v);
}

// A type-1 section from the encoder opens with the firmware's decoder; what lies inside is
// shown with offsets into the expanded data, down through a nested volume.
TEST(Inspect, OpensStandardCompressionSections) {
  FileSpec peim;
  peim.name = kName;
  peim.type = EFI_FV_FILETYPE_PEIM;
  peim.data = SectionStream({Pe32Section(testpe::Make()), DepexSectionFromText("gEfiPeiStallPpiGuid")});
  VolumeSpec inner;
  inner.files = {{peim}};
  // The sizes are chosen for the offsets checked below. A 4-byte header and 296 bytes of body end
  // at 300 (0x12C), already a multiple of 4, so the next section starts there. Its own header puts
  // the nested volume at 304 (0x130), a multiple of 16.
  Bytes stream = SectionStream({RawSection(Bytes(296, 0x5A)), FvImageSection(Volume(inner))});
  ImageTree t = ParseVolumeAt(FileWith(CompressionSection(stream, EFI_STANDARD_COMPRESSION)), 0);
  ASSERT_TRUE(t.problems.empty()) << FormatTree(t);
  const ParsedSection& c = t.volumes[0].files[0].sections.at(0);
  EXPECT_EQ(c.compressionType, EFI_STANDARD_COMPRESSION);
  // The section's size is that of the coded data in the file, so it must be smaller than what it
  // expands to.
  EXPECT_LT(c.size, stream.size());
  ASSERT_EQ(c.children.size(), 2u);
  EXPECT_TRUE(c.children[0].decoded);
  EXPECT_EQ(c.children[0].body, Bytes(296, 0x5A));
  EXPECT_EQ(c.children[1].offset, 300u);
  ASSERT_EQ(c.children[1].volumes.size(), 1u);
  EXPECT_EQ(c.children[1].volumes[0].offset, 304u);
  std::string text = FormatTree(t);
  for (const char* line : {"section +0x0000012C FIRMWARE_VOLUME_IMAGE", "volume +0x00000130 length 0x1000 FFS2",
                           "PE32 IA32 subsystem 11", "PUSH gEfiPeiStallPpiGuid END"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// Damage inside or around a coded stream is reported at the compression section, with the
// place inside the expanded data when it lies there.
TEST(Inspect, ReportsDamagedCompressionSections) {
  // Expands to 7 bytes, a 4-byte section header and 3 of data. The coded stream opens with two
  // 32-bit sizes, coded at 0 and expanded at 4, and the codes start at 8. That is why huge changes
  // offset 4 and garbled leaves the first 8 bytes alone.
  Bytes good = Compress(SectionStream({RawSection({1, 2, 3})}));
  Bytes zeroSized = Compress(SectionWithSize(EFI_SECTION_RAW, 0, {}));
  Bytes huge = good;
  PutU32(huge, 4, 0x40000000);  // claims 1 GiB expanded
  Bytes garbled = good;
  for (size_t i = 8; i < garbled.size(); i++) garbled[i] = 0xFF;
  // Assembles the section by hand, so that the declared length can differ from the one in the
  // stream. Except in the row about disagreeing sizes, the two are kept equal where the stream has
  // a full header, so that each row reaches its own check.
  auto section = [](const Bytes& coded, uint32_t declared) {
    Bytes body(5);
    PutU32(body, 0, declared);
    body[4] = EFI_STANDARD_COMPRESSION;
    Append(body, coded);
    return Section(EFI_SECTION_COMPRESSION, body);
  };
  struct Case {
    const char* what;
    Bytes section;
    const char* message;
  } cases[] = {
      {"short stream", section({1, 2, 3}, 3), "shorter than its 8-byte size header"},
      {"over the limit", section(huge, 0x40000000), "inspect's limit"},
      {"does not decode", section(garbled, 7), "does not decode"},
      {"sizes disagree", section(good, 8), "expands to 7 bytes, the section header says 8"},
      {"damage inside", section(zeroSized, 4), "in the expanded data at +0x0: section size 0"},
  };
  for (const auto& c : cases) {
    Bytes vol = FileWith(c.section);
    ImageTree t = ParseVolumeAt(vol, 0);
    // The compression section directly follows the 24-byte file header.
    size_t at = t.volumes[0].files.at(0).offset + 24;
    EXPECT_TRUE(Mentions(t, at, c.message)) << c.what << ":\n" << FormatTree(t);
  }
}

// A stream that expands to itself many times over cannot make inspect allocate without bound.
TEST(Inspect, ExpansionHasAByteBudget) {
  // Each section expands to 8 MiB plus the 4-byte header of the raw section. Those 4 bytes decide
  // the count: 32 of them would need 256 MiB + 128 bytes, so the 32nd is already refused. The
  // budget is shared by all sections, not given to each.
  std::vector<Bytes> many(33, CompressionSection(SectionStream({RawSection(Bytes(8 << 20, 0))}), EFI_STANDARD_COMPRESSION));
  ImageTree t = ParseVolumeAt(FileWith(SectionStream(many)), 0);
  size_t opened = 0;
  for (const auto& s : t.volumes[0].files[0].sections) opened += !s.children.empty();
  EXPECT_EQ(opened, 31u);  // 31 x 8 MiB fit in 256 MiB
  EXPECT_FALSE(t.problems.empty());
  EXPECT_NE(t.problems.back().message.find("inspect's limit"), std::string::npos);
}

// With its FvLength damaged, a volume is still walked, and the scan of the flash goes on
// after what that walk read instead of finding the nested volume again on its own.
TEST(Inspect, DamagedLengthDoesNotRescanTheVolume) {
  VolumeSpec inner;
  inner.files = {{AprioriFile({kName})}};
  FileSpec holder;
  holder.name = kName;
  holder.type = EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE;
  holder.data = SectionStream({AlignmentPadSection(), FvImageSection(Volume(inner))});
  VolumeSpec outer;
  outer.files = {{holder}};
  Bytes flash = Volume(outer);
  ASSERT_EQ(ParseImage(flash).volumes.size(), 1u);
  // A length far beyond the buffer, so the scan cannot use FvLength to step over the volume.
  // Resuming too early would list the nested volume a second time, at top level.
  PutU64(flash, 0x20, 0x7FFFFFFF);
  ImageTree t = ParseImage(flash);
  EXPECT_EQ(t.volumes.size(), 1u) << FormatTree(t);
  EXPECT_TRUE(Mentions(t, 0x20, "FvLength")) << FormatTree(t);
  ASSERT_EQ(t.volumes[0].files.size(), 1u);
  // Index 1, because the alignment pad section comes first. The nested volume must still hang
  // below its section.
  EXPECT_EQ(t.volumes[0].files[0].sections.at(1).volumes.size(), 1u);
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
  // 0x16 is a 4-byte section header, the PUSH opcode, a 16-byte GUID and the END opcode.
  EXPECT_NE(text.find("PEI_DEPEX size 0x16: PUSH gEfiPeiStallPpiGuid END"), std::string::npos) << text;
  EXPECT_NE(text.find("PE32 IA32 subsystem 11 base 0x10000 entry 0x10220"), std::string::npos) << text;
  EXPECT_TRUE(ParseImage(Bytes(0x100, 0xFF)).problems.size() == 1);  // "no firmware volume found"
}

}  // namespace

namespace {

Bytes SmallVolume(uint32_t alignment = 16) {
  VolumeSpec v;
  v.size = 0x2000;
  v.alignment = alignment;
  v.files = {{AprioriFile({kName})}};
  return Volume(v);
}

}  // namespace

// What a flash engineer looks for before the tree: what no volume covers, how full each
// volume is, and whatever breaks an alignment the headers state.
TEST(Inspect, ReportsFreeSpaceUncoveredRegionsAndAlignmentFaults) {
  Bytes vol = SmallVolume();
  Bytes flash(0x40000, 0xFF);
  std::copy(vol.begin(), vol.end(), flash.begin() + 0x10000);
  // One byte that is not 0xFF marks the whole stretch from 0x12000 to the end as not erased. The
  // stretch is not split around it.
  flash[0x30000] = 0x12;
  ImageTree t = ParseImage(flash);
  ASSERT_TRUE(t.problems.empty()) << FormatTree(t);
  ASSERT_EQ(t.uncovered.size(), 2u);
  EXPECT_EQ(t.uncovered[0].offset, 0u);
  EXPECT_EQ(t.uncovered[0].size, 0x10000u);
  EXPECT_TRUE(t.uncovered[0].erased);
  EXPECT_EQ(t.uncovered[1].offset, 0x12000u);
  EXPECT_FALSE(t.uncovered[1].erased);
  const ParsedVolume& v = t.volumes[0];
  // 0x48 is the 0x38-byte fixed header plus two 8-byte block map entries, the second being the
  // terminator. The file is 24 + 4 + 16 = 0x2C bytes, rounded up to 0x30. That leaves 0x1F88.
  EXPECT_EQ(v.freeTail, 0x2000u - 0x48 - 0x30);  // header, then the 0x2C-byte a priori file at a multiple of 8
  std::string text = FormatTree(t);
  EXPECT_NE(text.find("uncovered @0x00012000 size 0x2E000: not erased"), std::string::npos) << text;
  EXPECT_NE(text.find("free 0x1F88"), std::string::npos) << text;

  // A volume off its stated alignment, and a file whose data is off the alignment its
  // attributes state, are damage.
  Bytes aligned = SmallVolume(0x1000);
  Bytes off(0x4000, 0xFF);
  std::copy(aligned.begin(), aligned.end(), off.begin() + 0x800);
  EXPECT_TRUE(Mentions(ParseImage(off), 0x800, "breaks its own alignment 0x1000")) << FormatTree(ParseImage(off));
  FileSpec f;
  f.name = kName;
  f.data = RawSection({1});
  // Only states the alignment. Volume still puts the file right behind the 0x48-byte header, so
  // its data starts at 0x60, which is no multiple of 0x1000.
  f.attributes = AlignmentAttributes(4096);
  VolumeSpec bad;
  bad.files = {{f}};
  ImageTree t2 = ParseVolumeAt(Volume(bad), 0);
  EXPECT_TRUE(Mentions(t2, 0x48, "breaks the file's data alignment 0x1000")) << FormatTree(t2);
}

namespace {

// A second live file of one name is damage: readers never find it. A deleted copy is not.
TEST(Inspect, ReportsFilesOfOneName) {
  FileSpec raw;
  raw.name = kName;
  raw.type = EFI_FV_FILETYPE_RAW;
  raw.data = {1, 2, 3};
  VolumeSpec v;
  v.files = {{raw}, {raw}};
  Bytes b = Volume(v);
  ImageTree t = ParseVolumeAt(b, 0);
  ASSERT_EQ(t.volumes[0].files.size(), 2u);
  size_t first = t.volumes[0].files[0].offset, second = t.volumes[0].files[1].offset;
  EXPECT_TRUE(Mentions(t, second, "has the name of the file at @" + Hex(first, 8))) << FormatTree(t);
  b[first + 23] = (uint8_t)~(EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID | EFI_FILE_DATA_VALID | EFI_FILE_DELETED);
  t = ParseVolumeAt(b, 0);
  EXPECT_TRUE(t.problems.empty()) << FormatTree(t);
}

}  // namespace

namespace {

// [compression(PE32)][PEI_DEPEX]: once the compression can be opened, the search answers
// from inside it and the file counts as having no dependency expression.
TEST(Inspect, FlagsADependencySectionAfterAnEncapsulation) {
  FileSpec peim;
  peim.name = kName;
  peim.type = EFI_FV_FILETYPE_PEIM;
  peim.data = SectionStream({CompressionSection(SectionStream({Pe32Section(testpe::Make())})),
                             DepexSectionFromText("gEfiPeiStallPpiGuid")});
  VolumeSpec v;
  v.files = {{peim}};
  Bytes b = Volume(v);
  ImageTree t = ParseVolumeAt(b, 0);
  const ParsedFile& f = t.volumes[0].files.at(0);
  ASSERT_EQ(f.sections.size(), 2u);
  EXPECT_TRUE(Mentions(t, f.sections[1].offset, "follows the encapsulation section at @" + Hex(f.sections[0].offset, 8)))
      << FormatTree(t);
  peim.data = SectionStream({DepexSectionFromText("gEfiPeiStallPpiGuid"), CompressionSection(SectionStream({Pe32Section(testpe::Make())}))});
  v.files = {{peim}};
  EXPECT_TRUE(ParseVolumeAt(Volume(v), 0).problems.empty());
}

}  // namespace
