// Round trips: what the builders make, the inspect parser reads back intact.
#include <gtest/gtest.h>

#include "tests/fwimage/test_pe.h"
#include "tools/fwimage/lib/inspect.h"
#include "tools/fwimage/lib/section.h"
#include "tools/fwimage/lib/volume.h"

using namespace fwimage;

namespace {

const EFI_GUID kPeim = GuidOf("11111111-2222-3333-4444-555555555555");
const EFI_GUID kData = GuidOf("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
const EFI_GUID kSec = GuidOf("1BA0062E-C779-4582-8566-336AE8F78F09");

// Laid out for an image alignment of 32: the 24-byte file header, the 4-byte pad section and the
// 4-byte PE32 section header add up to 32, so the image data starts exactly 32 bytes into the
// file. Callers therefore place this file with alignment 32 and alignment offset 32. A section
// added before the PE32 one would break that sum.
FileSpec Peim() {
  FileSpec f;
  f.name = kPeim;
  f.type = EFI_FV_FILETYPE_PEIM;
  f.data = SectionStream({AlignmentPadSection(), Pe32Section(testpe::Make()), DepexSectionFromText("gEfiPeiStallPpiGuid AND NOT gEfiPeiResetPpiGuid"),
                          UserInterfaceSection("SamplePeim")});
  return f;
}

FileSpec Freeform(uint8_t state = state::Valid) {
  FileSpec f;
  // Each file from this helper carries the same name, so one volume can hold duplicates. The tests
  // tell them apart by position, type and state, not by GUID.
  f.name = kData;
  // Readers skip only the header of a header-invalid file: it must have no data.
  if (state != state::HeaderInvalid) f.data = SectionStream({RawSection({1, 2, 3}), FreeformSection(kPeim, {9})});
  f.state = state;
  return f;
}

TEST(Guid, ParsesFormatsAndResolvesNames) {
  EFI_GUID g = GuidOf("8c8ce578-8a3d-4f1c-9935-896185c32dd3");
  EXPECT_TRUE(GuidEqual(g, gEfiFirmwareFileSystem2Guid));
  EXPECT_EQ(FormatGuid(g), "8C8CE578-8A3D-4F1C-9935-896185C32DD3");
  // The first three GUID fields are stored little-endian and the last eight bytes in text order,
  // so 8C8CE578 becomes 78 E5 8C 8C while 9935 stays 99 35.
  EXPECT_EQ(GuidBytes(g), (Bytes{0x78, 0xE5, 0x8C, 0x8C, 0x3D, 0x8A, 0x1C, 0x4F, 0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3}));
  for (const char* bad : {"", "8C8CE578-8A3D-4F1C-9935-896185C32DD", "8C8CE578-8A3D-4F1C-9935+896185C32DD3",
                          "XC8CE578-8A3D-4F1C-9935-896185C32DD3"})
    EXPECT_FALSE(ParseGuid(bad)) << bad;
  for (const char* name : {"gEfiPeiStallPpiGuid", "EfiPeiStallPpi", "EfiPeiStall"})
    EXPECT_TRUE(GuidEqual(*ResolveGuid(name), gEfiPeiStallPpiGuid)) << name;
  EXPECT_FALSE(ResolveGuid("NoSuchPpi"));
  // GuidText gives the registered name of a known GUID, where FormatGuid gives the hex digits.
  EXPECT_EQ(GuidText(gEfiPeiStallPpiGuid), "gEfiPeiStallPpiGuid");
}

TEST(File, HeaderAndStateForBothPolarities) {
  for (bool polarity : {true, false}) {
    Bytes f = BuildFile(Freeform(), polarity);
    EXPECT_EQ(U32At(f, 20) & 0xFFFFFF, f.size());
    // The state bits are stored inverted when erased flash reads as ones: the three low bits of a
    // valid file are 0x07, and their complement is 0xF8.
    EXPECT_EQ(f[23], polarity ? 0xF8 : 0x07);
    // The header must sum to zero with the data checksum at byte 17 and the state at byte 23 left
    // out, so both are subtracted again. The state can then change later without spoiling the
    // header checksum.
    EXPECT_EQ((uint8_t)(Sum8(f, 0, 24) - f[17] - f[23]), 0);
    EXPECT_EQ(f[19] & FFS_ATTRIB_CHECKSUM, FFS_ATTRIB_CHECKSUM);
    // The addition binds tighter than the mask: the data bytes plus the checksum byte must come to
    // zero modulo 256.
    EXPECT_EQ(Sum8(f, 24, f.size() - 24) + f[17] & 0xFF, 0);
  }
  FileSpec fixed = Freeform();
  fixed.checksumData = false;
  EXPECT_EQ(BuildFile(fixed)[17], 0xAA);
  // Deleted and header-invalid files keep the three low bits of a valid one. Undoing the inversion
  // gives 0x1F for 0xE0 and 0x27 for 0xD8.
  EXPECT_EQ(BuildFile(Freeform(state::Deleted), true)[23], 0xE0);
  EXPECT_EQ(BuildFile(Freeform(state::HeaderInvalid), true)[23], 0xD8);
}

TEST(Volume, RoundTripsThroughTheParser) {
  for (bool polarity : {true, false}) {
    VolumeSpec v;
    v.erasePolarity = polarity;
    v.fvName = kData;
    // The braces after a file hold its alignment, the offset within it that must be aligned, and
    // whether it goes at the volume's end. The two dead files sit between live ones, so the last
    // file is found only if the parser steps over both correctly.
    v.files = {{AprioriFile({kPeim})}, {Peim(), 32, 32}, {Freeform(state::Deleted)}, {Freeform(state::HeaderInvalid)},
               {Freeform()}};
    BuiltVolume built = BuildVolume(v);
    const Bytes& b = built.bytes;
    EXPECT_EQ(b.size() % 0x1000, 0u);
    ImageTree t = ParseVolumeAt(b, 0);
    ASSERT_TRUE(t.problems.empty()) << FormatTree(t);
    ASSERT_EQ(t.volumes.size(), 1u);
    const ParsedVolume& pv = t.volumes[0];
    EXPECT_TRUE(pv.checksumOk);
    EXPECT_EQ(pv.erasePolarity, polarity);
    EXPECT_EQ(pv.length, b.size());
    ASSERT_TRUE(pv.fvName);
    EXPECT_TRUE(GuidEqual(*pv.fvName, kData));
    EXPECT_EQ(pv.blockMap, (std::vector<uint32_t>{(uint32_t)(b.size() / 0x1000), 0x1000}));
    // The pad file in front of the PEIM shows up as a file of its own.
    std::vector<std::string> kinds;
    for (const auto& f : pv.files) {
      kinds.push_back(FileTypeName(f.type) + ":" + f.stateName);
      // File spacing is measured from the first file, not from the volume start, because an
      // extended header can leave the first file off an 8-byte boundary.
      EXPECT_EQ((f.offset - pv.files[0].offset) % 8, 0u);
      if (f.live) EXPECT_TRUE(f.headerChecksumOk && f.dataChecksumOk);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"FREEFORM:valid", "FFS_PAD:valid", "PEIM:valid", "FREEFORM:deleted",
                                               "FREEFORM:header-invalid", "FREEFORM:valid"}));
    EXPECT_EQ(pv.files[0].offset % 8, 0u);  // the default extended header leaves it aligned
    // fileOffsets follows the order of the spec and leaves out pad files, so the PEIM is entry 1
    // here but entry 2 in the parsed list.
    EXPECT_EQ((built.fileOffsets[1] + 32) % 32, 0u);
    const ParsedFile& peim = pv.files[2];
    ASSERT_EQ(peim.sections.size(), 4u);
    EXPECT_EQ(peim.sections[0].size, 4u);
    EXPECT_EQ((peim.sections[1].offset + 4) % 32, 0u);  // image data 32-aligned
    ASSERT_TRUE(peim.sections[1].image);
    EXPECT_EQ(peim.sections[1].image->subsystem, 11);
    // The infix text comes back in postfix order: both operands are pushed, NOT applies to the
    // second, then AND joins them.
    EXPECT_EQ(peim.sections[2].note, "PUSH gEfiPeiStallPpiGuid PUSH gEfiPeiResetPpiGuid NOT AND END");
    EXPECT_EQ(peim.sections[3].note, "\"SamplePeim\"");
    EXPECT_EQ(pv.files[0].sections[0].body, GuidBytes(kPeim));
  }
}

TEST(Volume, TopFileEndsAtTheVolumeEndBehindAPadFile) {
  Bytes blob(40, 0x90);
  blob[38] = 0xEB, blob[39] = 0xFE;
  FileSpec sec;
  sec.name = kSec;
  sec.type = EFI_FV_FILETYPE_RAW;
  sec.data = blob;
  VolumeSpec v;
  v.files = {{Freeform()}, {sec, 1, 0, true}};
  BuiltVolume built = BuildVolume(v);
  const Bytes& b = built.bytes;
  EXPECT_TRUE(std::equal(blob.begin(), blob.end(), b.end() - 40));
  ImageTree t = ParseVolumeAt(b, 0);
  ASSERT_TRUE(t.problems.empty()) << FormatTree(t);
  ASSERT_EQ(t.volumes[0].files.size(), 3u);
  EXPECT_EQ(t.volumes[0].files[1].type, EFI_FV_FILETYPE_FFS_PAD);
  EXPECT_EQ(t.volumes[0].files[2].offset + 64, b.size());
  // A volume too small says by how much.
  VolumeSpec small = v;
  small.size = 0x100;
  small.blockSize = 0x100;
  small.files[0].file.data = Bytes(0x70, 0);
  try {
    BuildVolume(small);
    ADD_FAILURE() << "built";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("files do not fit below the volume-top file: they need 0x"), std::string::npos) << e.what();
  }
  sec.data.push_back(0);  // 65 bytes: cannot end exactly at the end at a multiple of 8
  v.files[1].file = sec;
  EXPECT_THROW(BuildVolume(v), Error);
}

TEST(Volume, EncapsulationsOpenWhenTheParserCan) {
  Bytes inner = SectionStream({RawSection({7, 7}), Pe32Section(testpe::Make())});
  FileSpec f = Freeform();
  // The three wrappers hold the same inner stream. Attributes of 0 mark the first GUID-defined
  // section as readable without processing, while the default attributes ask for processing, which
  // the parser doesn't do.
  f.data = SectionStream({CompressionSection(inner, EFI_NOT_COMPRESSED),
                          GuidDefinedSection(kData, inner, 0), GuidDefinedSection(kData, inner)});
  VolumeSpec v;
  v.files = {{f}};
  ImageTree t = ParseVolumeAt(Volume(v), 0);
  ASSERT_TRUE(t.problems.empty()) << FormatTree(t);
  const auto& s = t.volumes[0].files[0].sections;
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].uncompressedLength, inner.size());
  ASSERT_EQ(s[0].children.size(), 2u);
  EXPECT_EQ(s[0].children[1].type, EFI_SECTION_PE32);
  EXPECT_EQ(s[1].children.size(), 2u);
  EXPECT_TRUE(s[2].children.empty());  // processing required: left closed
}

TEST(Volume, NestedVolumeImageIsParsed) {
  VolumeSpec inner;
  inner.files = {{Freeform()}};
  VolumeSpec outer;
  outer.files = {VolumeImageFile(kPeim, Volume(inner))};
  ImageTree t = ParseImage(Volume(outer));
  ASSERT_TRUE(t.problems.empty()) << FormatTree(t);
  // The nested volume must not be listed beside the outer one; it appears only under the section
  // that holds it.
  ASSERT_EQ(t.volumes.size(), 1u);
  ASSERT_EQ(t.volumes[0].files[0].sections[1].volumes.size(), 1u);
  EXPECT_EQ(t.volumes[0].files[0].sections[1].volumes[0].files.size(), 1u);
  EXPECT_EQ(t.volumes[0].files[0].sections[1].volumes[0].offset % 16, 0u);
}

TEST(Volume, SpecErrors) {
  // One spec is changed step by step. Each step first removes the cause of the previous error, so
  // the next exception comes from the rule being tested.
  VolumeSpec v;
  v.files = {{Freeform()}};
  v.size = 0x100;
  EXPECT_THROW(BuildVolume(v), Error);  // not a multiple of the block size
  v.blockSize = 0x40;
  v.size = 0x40;
  EXPECT_THROW(BuildVolume(v), Error);  // does not fit
  // A size of 0 lets the builder choose the size, which rules out a size error in the alignment
  // cases below.
  v.size = 0;
  v.files[0].align = 24;
  EXPECT_THROW(BuildVolume(v), Error);  // not a power of two
  v.files[0].align = 16;
  // The file start plus 28 must be a multiple of 16, which allows starts such as 4, 20 and 36,
  // none of them a multiple of 8.
  v.files[0].alignOffset = 28;  // 4 off every multiple of 8: only a pad section helps
  EXPECT_THROW(BuildVolume(v), Error);
}

TEST(Volume, ExplicitExtendedHeaderLeavesTheFirstFileUnaligned) {
  VolumeSpec v;
  v.fvName = kData;
  v.extHeaderOffset = 0x48;  // 0x48 + 20 = 0x5C: first file 4 bytes off alignment
  FileSpec second = Freeform();
  second.name = kPeim;
  v.files = {{Freeform()}, {second}};
  BuiltVolume built = BuildVolume(v);
  EXPECT_EQ(built.fileOffsets[0], 0x5Cu);
  EXPECT_EQ(built.fileOffsets[1] % 8, 4u);
  ImageTree t = ParseVolumeAt(built.bytes, 0);
  EXPECT_TRUE(t.problems.empty()) << FormatTree(t);
  EXPECT_EQ(t.volumes[0].files.size(), 2u);
}

TEST(Build, IsReproducible) {
  VolumeSpec v;
  v.files = {{Peim(), 32, 32}, {Freeform()}};
  EXPECT_EQ(Volume(v), Volume(v));
}

}  // namespace
