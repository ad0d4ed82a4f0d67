/*
 * Builds flash images from TOML layout text and checks either the bytes that come out or the text
 * of the error. Most inputs are joined from kFlash, the volumes under test and kBoot, then go
 * through the fixture's Build or ErrorOf. Finished images are read back with ParseImage and
 * FormatTree, and in places with the firmware's own file walker, PE loader and decompressor, so
 * the builder is not judged by its own code alone. The tests share input files in a temporary
 * directory, and a test that needs a different image or data file must write it before it builds.
 */
#include "tools/fwimage/lib/layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "core/file_walk.h"

#include "image/decompress_attempt.h"
#include "pi/firmware_file.h"
#include "pi/flash_layout.h"
#include "pi/section.h"
#include "tests/fwimage/test_pe.h"
#include "tools/fwimage/lib/inspect.h"
#include "tools/fwimage/lib/pe_load_check.h"
#include "tools/fwimage/lib/section.h"

using namespace fwimage;

namespace {

// Gives a test a fresh directory of input files and the options that let layout text reach them.
// SetUp and TearDown run around each test, so a file one test overwrites is back to normal in the
// next.
class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's files.
    // Tests within one process reuse the same path, which works because they run one after another
    // and TearDown removes it.
    dir_ = std::filesystem::temp_directory_path() / ("fwimage_layout_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    WriteFile(dir_ / "peim.efi", testpe::Make());
    WriteFile(dir_ / "sec.bin", Bytes(16, 0x90));
    // Relative names such as "sec.bin" resolve against baseDir, while "${IMAGES}/peim.efi" goes
    // through the define. Both lead to the same directory, so the two ways of naming a file are
    // exercised with one set of inputs.
    options_.baseDir = dir_.string();
    options_.defines["IMAGES"] = dir_.string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  FlashResult Build(const std::string& text) { return BuildFlashFromText(text, options_); }

  // Returns the message of the Error that the build throws, or an empty string when the build
  // succeeds. A caller that searches the result for an expected text therefore fails on a layout
  // that was wrongly accepted. Exceptions of other types are not caught here and fail the test
  // through gtest.
  std::string ErrorOf(const std::string& text) {
    try {
      Build(text);
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }

  std::filesystem::path dir_;
  LayoutOptions options_;
};

// A 1 MiB flash that ends exactly at 4 GiB: 0xFFF00000 + 0x100000. The nvram region takes 0x10000
// to 0x2FFFF, so test volumes usually start at 0x40000. The text ends inside the [[region]] table,
// so whatever is appended must open a table of its own or its keys would belong to the region.
const char* kFlash = R"(
[flash]
size = 0x100000
base = 0xFFF00000
[guids]
Peim = "7A5E4B1D-2C3F-4E6A-9B8C-1D2E3F405162"
[[region]]
name = "nvram"
offset = 0x10000
size = 0x20000
)";

// The boot volume gives no offset or size: it is placed so that it ends at the top of the flash.
// The leading newline ends whatever line comes before it. The text stops inside its second
// [[volume.file]], so a further [[volume.file]] appended to it becomes file 2 of BOOT.
const char* kBoot = R"(
[[volume]]
name = "BOOT"
boot = true
flags = ["PUBLISH_PRE_MEMORY", "NO_RECOVERY_ON_ERROR"]
apriori = ["Peim"]
  [[volume.file]]
  name = "Peim"
  type = "PEIM"
  pe = "${IMAGES}/peim.efi"
  xip = true
  depex = "gEfiPeiStallPpiGuid"
  [[volume.file]]
  name = "1BA0062E-C779-4582-8566-336AE8F78F09"
  type = "RAW"
  raw = "sec.bin"
  top = true
)";

TEST_F(Layout, BuildsTheFlashWithItsLayoutTableAndRebasedImages) {
  std::string text = std::string(kFlash) + R"(
[[volume]]
name = "MAIN"
offset = 0x40000
size = 0x20000
flags = 0x8
  [[volume.file]]
  name = "0F4A7C1E-3B2D-4E5F-8A9B-0C1D2E3F4A5B"
  raw = "sec.bin"
  compress = true
  compression = 0
)" + kBoot;
  FlashResult r = Build(text);
  const Bytes& img = r.image;
  ASSERT_EQ(img.size(), 0x100000u);
  // The file marked top = true ends the boot volume, and the boot volume ends the flash, so the 16
  // bytes of sec.bin are the last 16 of the image.
  EXPECT_EQ(Bytes(img.end() - 16, img.end()), Bytes(16, 0x90));
  // No volume covers the nvram region, so its first byte reads as erased flash.
  EXPECT_EQ(img[0x10000], 0xFF);
  ImageTree t = ParseImage(img);
  ASSERT_TRUE(t.problems.empty()) << FormatTree(t);
  // Volumes come back in flash order: MAIN at 0x40000 is index 0 and BOOT, at the top, is index 1,
  // although neither number appears in the layout text.
  ASSERT_EQ(t.volumes.size(), 2u);
  const ParsedVolume& boot = t.volumes[1];
  EXPECT_EQ(boot.offset + boot.length, img.size());
  // The builder puts two files of its own ahead of the listed ones: the a priori file made from
  // the apriori key, then the flash layout file.
  ASSERT_GE(boot.files.size(), 3u);
  EXPECT_TRUE(GuidEqual(boot.files[0].name, gPeiAprioriFileNameGuid));
  const ParsedFile& layout = boot.files[1];
  ASSERT_TRUE(GuidEqual(layout.name, FLASH_LAYOUT_FILE_GUID));
  size_t table = layout.offset + FLASH_LAYOUT_TABLE_OFFSET;
  // The section's GUID follows the 24-byte file header and the 4-byte section header, hence 28.
  EXPECT_EQ(GuidAt(img, layout.offset + 28).Data1, FLASH_LAYOUT_SECTION_GUID.Data1);
  // Holds expected values only and is not laid over the image: flags sits at offset 16 here but at
  // 20 in a table entry, so the loop reads the fields one at a time. The two flag names of BOOT
  // combine to 0x82, and MAIN's numeric 0x8 passes through unchanged. An entry of zeros follows
  // the two volumes.
  struct Entry {
    uint64_t base;
    uint32_t offset, size, flags;
  } want[] = {{0xFFF40000, 0x40000, 0x20000, 0x8},
              {0xFFF00000 + boot.offset, (uint32_t)boot.offset, (uint32_t)boot.length, 0x82},
              {0, 0, 0, 0}};
  for (size_t i = 0; i < 3; i++) {
    // Entries are 24 bytes apart: base at 0, flash offset at 8, size at 12 and flags at 20. The
    // four bytes at 16 are not compared.
    size_t e = table + 24 * i;
    EXPECT_EQ(U64At(img, e), want[i].base) << i;
    EXPECT_EQ(U32At(img, e + 8), want[i].offset) << i;
    EXPECT_EQ(U32At(img, e + 12), want[i].size) << i;
    EXPECT_EQ(U32At(img, e + 20), want[i].flags) << i;
  }
  // The PEIM runs in place: linked where its section data lies, 32-aligned.
  const ParsedFile* peim = nullptr;
  for (const auto& f : boot.files)
    if (f.type == EFI_FV_FILETYPE_PEIM) peim = &f;
  ASSERT_TRUE(peim);
  const ParsedSection* pe = nullptr;
  for (const auto& s : peim->sections)
    if (s.type == EFI_SECTION_PE32) pe = &s;
  ASSERT_TRUE(pe && pe->image);
  // Flash base plus the section's offset in the image plus its 4-byte header gives the address of
  // the image's first byte as the CPU sees it.
  uint64_t address = 0xFFF00000 + pe->offset + 4;
  EXPECT_EQ(pe->image->imageBase, address);
  EXPECT_EQ(address % 32, 0u);
  // The test image keeps an absolute 32-bit address of its entry point at kAbs32. Finding it moved
  // to the new base shows that the relocations were applied, not just the ImageBase field
  // rewritten.
  EXPECT_EQ(U32At(img, pe->offset + 4 + testpe::kAbs32), address + testpe::kEntry);
  EXPECT_EQ(Build(text).image, img);  // reproducible
}

TEST_F(Layout, ReportsBadLayoutsClearly) {
  // The cases append kBoot after the broken volume, so that a missing boot volume is not the error
  // reported. The cases about the boot volume itself leave it out, repeat it or replace it.
  std::string f = kFlash, b = kBoot;
  // The message is a fragment that must occur in the error. Some limits by number: nvram ends at
  // 0x30000, so a volume from 0x20000 to 0x30000 overlaps it; 0xF8000 + 0x10000 is 0x108000, past
  // the 0x100000 end of the flash; and 0x1001 is not a whole number of blocks.
  struct Case {
    std::string text, message;
  } cases[] = {
      {"[flash\nsize = 1", "line 1 column"},
      {"x = 1", "unknown key 'x'"},
      {"[flash]\nbase = 0", "size is required"},
      {f + "[[volume]]\nname = \"A\"\n" + b, "volume 'A': missing offset"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0x20000\nsize = 0x10000\n" + b, "overlaps"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0xF8000\nsize = 0x10000\n" + b, "outside"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0x40000\nsize = 0x1001\n" + b, "block size"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0x40000\nflags = [\"PUBLISH_SOMETIMES\"]\n" + b, "unknown flag"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0x40000\n[[volume.file]]\nname = \"Peim\"\ntype = \"FFS_PAD\"\nraw = \"sec.bin\"\n" + b,
       "a pad file carries no content"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0x40000\n[[volume.file]]\nname = \"Peim\"\ntype = \"FFS_PAD\"\nui = \"Pad\"\n" + b,
       "a pad file carries no content"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0x40000\n[[volume.file]]\nname = \"Nope\"\n" + b, "'Nope'"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0x40000\n[[volume.file]]\nname = \"Peim\"\ntype = \"PIEM\"\n" + b, "unknown file type"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0x40000\n[[volume.file]]\nname = \"Peim\"\nraw = \"missing.bin\"\n" + b, "cannot open"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0x40000\n[[volume.file]]\nname = \"Peim\"\nraw = \".\"\n" + b, "cannot read"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0x40000\n[[volume.file]]\nname = \"Peim\"\npe = \"${NOPE}/x.efi\"\n" + b, "${NOPE} is not defined"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0x40000\n[[volume.file]]\nname = \"Peim\"\ndepex = \"Stall AND\"\n" + b, "depex"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0x40000\n[[volume.file]]\nname = \"Peim\"\nfv = \"A\"\n" + b, "placed in flash"},
      {f + "[[volume]]\nname = \"A\"\nembedded = true\n[[volume.file]]\nname = \"Peim\"\nfv = \"A\"\n" + b, "contains itself"},
      {f + "[[volume]]\nname = \"A\"\nembedded = true\n[[volume.file]]\nname = \"Peim\"\npe = \"peim.efi\"\nxip = true\n" + b, "no flash address"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0x40000\napriori = [\"gEfiPeiStallPpiGuid\"]\n" + b, "not a file of this volume"},
      {f, "no volume has boot = true"},
      {f + b + b, "second boot volume"},
      {f + "[[volume]]\nname = \"B\"\nboot = true\noffset = 0x1000\n", "must end at the top"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0x40000\n[[volume.file]]\nname = \"Peim\"\npe = \"peim.efi\"\nalign = 0\n" + b,
       "alignment 0 is not a power of two"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0x40000\n[[volume.file]]\nname = \"Peim\"\npe = \"peim.efi\"\nalign = 24\n" + b,
       "alignment 24 is not a power of two"},
      {f + "[[volume]]\nname = \"B\"\nboot = true\nsize = 0x200000\n", "0x200000 bytes does not fit the 0x100000-byte flash"},
      {f + "[[volume]]\nname = \"B\"\nboot = true\n[volume.file]\nname = \"Peim\"\n", "([[volume.file]])"},
  };
  for (const auto& c : cases) {
    std::string m = ErrorOf(c.text);
    EXPECT_NE(m.find(c.message), std::string::npos) << "want '" << c.message << "', got '" << m << "' for:\n" << c.text;
    // Errors carry the "layout: " prefix, except that a file that cannot be opened is reported in
    // the words of whatever tried to open it.
    EXPECT_EQ(m.rfind("layout: ", 0) == 0 || m.find("cannot open") != std::string::npos, true) << m;
  }
  std::string path = (dir_ / "bad.toml").string();
  WriteFile(path, Bytes{'x', '=', '1'});
  // Building from a file puts the path ahead of the message that the same text would give. The
  // comparison is exact, so the prefix and its order are fixed here. Default options suffice,
  // since the unknown key is refused before any input file is needed.
  try {
    BuildFlashFromFile(path, {});
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), path + ": layout: top level: unknown key 'x'");
  }
}

// A TE image runs in place on 32 bytes where its PE image base falls, 40 - StrippedSize
// bytes from its header; sections move in steps of 4, so that distance must be one of them.
TEST_F(Layout, SaysWhyATeImageCannotBeAligned) {
  // Two extra bytes in the optional header bring StrippedSize to 0x13A, which is 314. The distance
  // 314 - 40 = 274 leaves 2 when divided by 4, so no number of 4-byte steps can bring the image
  // base onto a multiple of 32.
  WriteFile(dir_ / "odd.efi", testpe::Make({.extraOptional = 2}));
  std::string m = ErrorOf(std::string(kFlash) + "[[volume]]\nname = \"MAIN\"\noffset = 0x40000\n" +
                          "  [[volume.file]]\n  name = \"0F4A7C1E-3B2D-4E5F-8A9B-0C1D2E3F4A5B\"\n  type = \"PEIM\"\n" +
                          "  pe = \"odd.efi\"\n  te = true\n  xip = true\n" + kBoot);
  EXPECT_NE(m.find("cannot be aligned to 32: StrippedSize 0x13A - 40 = 274 is not a multiple of 4"), std::string::npos) << m;
}

TEST_F(Layout, RefusesAnImageThatCannotRunInPlace) {
  // Replaces the image that kBoot names with one holding a relocation of type 4, which the
  // rebasing for execution in place refuses.
  WriteFile(dir_ / "peim.efi", testpe::Make({.extraRelocType = 4}));
  std::string m = ErrorOf(std::string(kFlash) + kBoot);
  EXPECT_NE(m.find("type 4"), std::string::npos) << m;
  // The number in the message counts [[volume.file]] entries in the layout, not files in the built
  // volume, where the a priori and layout files come first.
  EXPECT_NE(m.find("volume 'BOOT' file 0"), std::string::npos) << m;
}

}  // namespace

namespace {

// The type-1 stream of the first compression section in the flash, as the decoder sees it.
Bytes CompressedStream(const Bytes& img) {
  // A compression section's body starts with a 4-byte uncompressed length and a 1-byte type, so
  // the stream begins 5 bytes in. An image without such a section gives an empty result, which
  // callers must check before they read the stream's header.
  ImageTree t = ParseImage(img);
  for (const auto& v : t.volumes)
    for (const auto& f : v.files)
      for (const auto& s : f.sections)
        if (s.type == EFI_SECTION_COMPRESSION) return Bytes(s.body.begin() + 5, s.body.end());
  return {};
}

// Decodes with one position-count width only: true when that attempt finds no bad table.
bool DecodesWith(const Bytes& stream, uint8_t bits, Bytes* out) {
  // Counted in 32-bit words so that the scratch structure is aligned: its size is rounded up to
  // whole words, with 1024 spare words behind it.
  std::vector<uint32_t> scratch((sizeof(DecompressScratch) + 3) / 4 + 1024);
  // The stream opens with its compressed size at 0 and its original size at 4, and the coded data
  // starts at 8. The output must have its full size before the call, because the decoder writes
  // through a plain pointer. A true result speaks for the tables only, so callers compare the
  // bytes themselves.
  out->assign(U32At(stream, 4), 0);
  return RunDecodeAttempt((DecompressScratch*)scratch.data(), stream.data() + 8, U32At(stream, 0), out->data(),
                          (UINT32)out->size(), bits) == 0;
}

// A TOML key belongs to the table opened last, so volumeKeys must come before [[volume.file]] and
// fileKeys after it. volumeKeys has to end with a newline, or the file's table header would land
// on the same line.
std::string Main(const std::string& fileKeys, const std::string& volumeKeys = "") {
  return std::string(kFlash) + "[[volume]]\nname = \"MAIN\"\noffset = 0x40000\n" + volumeKeys +
         "  [[volume.file]]\n  name = \"0F4A7C1E-3B2D-4E5F-8A9B-0C1D2E3F4A5B\"\n" + fileKeys + kBoot;
}

}  // namespace

// Other readers of type-1 sections know only the published 4-bit form; the 5-bit variant is
// there when asked for.
TEST_F(Layout, CompressesInThePublishedFormUnlessAskedOtherwise) {
  WriteFile(dir_ / "data.bin", Bytes(3000, 0x33));
  struct Case {
    const char* keys;
    uint8_t decodes, fails;
  } cases[] = {{"raw = \"data.bin\"\ncompress = true\n", 4, 5},
               {"raw = \"data.bin\"\ncompress = true\nposition_bits = 5\n", 5, 4}};
  // Each stream must decode with its own width and fail with the other. The second half is what
  // proves that the key changed the format, since a decoder that tried both widths would accept
  // either stream.
  for (const auto& c : cases) {
    Bytes stream = CompressedStream(Build(Main(c.keys)).image);
    ASSERT_FALSE(stream.empty()) << c.keys;
    Bytes out;
    EXPECT_TRUE(DecodesWith(stream, c.decodes, &out)) << c.keys;
    // What was compressed is a whole section, so the expected data is the 3000 bytes with their
    // raw section header in front.
    EXPECT_EQ(out, RawSection(Bytes(3000, 0x33))) << c.keys;
    EXPECT_FALSE(DecodesWith(stream, c.fails, &out)) << c.keys;
  }
  EXPECT_NE(ErrorOf(Main("raw = \"data.bin\"\nposition_bits = 5\n")).find("position_bits applies to compression = 1"),
            std::string::npos);
}

// Malformed TOML ends with a message that says where, never inside the TOML library's
// assumptions.
TEST_F(Layout, MalformedTomlGivesAPositionedMessage) {
  struct Case {
    std::string text, message;
  } cases[] = {{"[%", "line 1 column 2: a table header needs a key"},
               {"\xEF\xBB\xBD", "line 1 column 1: character above 0x7F"},
               {"x = 1 \xE2\x80\x83", "line 1 column 7: character above 0x7F"},
               {"# \xFF\n", "bad UTF-8 byte 0xFF"},
               {"x = \"\xC3\"", "UTF-8 sequence cut short"},
               {"[[ ]]", "line 1"},
               {"\xEF\xBB\xBF[%", "line 1 column 2: a table header needs a key"},
               {"[flash]\nsize = 0x100000\n[[volume]]\nname = \"A\\u0000B\"\n",
                "line 4 column 8: a string holds U+0000, which no name, path or text of a layout may hold"},
               {"[flash]\n\"s\\u0000\" = 1\n", "line 2 column 1: a key holds U+0000"}};
  for (const auto& c : cases) {
    std::string m = ErrorOf(c.text);
    EXPECT_NE(m.find(c.message), std::string::npos) << "want '" << c.message << "', got '" << m << "'";
    EXPECT_EQ(m.rfind("layout: ", 0), 0u) << m;
  }
  // What TOML allows above 0x7F still reads: strings and comments, and a leading byte-order mark.
  EXPECT_NO_THROW(Build(std::string("\xEF\xBB\xBF# gr\xC3\xBC\xC3\x9F\n") + kFlash + kBoot));
  EXPECT_NO_THROW(Build(Main("raw = \"sec.bin\"\nui = \"Gr\xC3\xBC\xC3\x9F\"\n")));
}

// A volume is what its files' alignment counts from: it must sit on an address that keeps
// both, and the image runs at an address with the alignment it asked for.
TEST_F(Layout, AlignmentHoldsAtTheAddressImagesRunAt) {
  std::string file = "type = \"PEIM\"\npe = \"peim.efi\"\nxip = true\nalign = 0x1000\n";
  // No alignment is given for the volume, so it takes 0x1000 from its file. Offset 0x40010 puts it
  // at 0xFFF40010, 0x10 past a multiple, and the message must name the file that caused the
  // demand.
  std::string m = ErrorOf(std::string(kFlash) + "[[volume]]\nname = \"MAIN\"\noffset = 0x40010\n" +
                          "  [[volume.file]]\n  name = \"0F4A7C1E-3B2D-4E5F-8A9B-0C1D2E3F4A5B\"\n" + file + kBoot);
  EXPECT_NE(m.find("volume 'MAIN': placed at 0xFFF40010, which is not a multiple of its alignment 0x1000"), std::string::npos) << m;
  EXPECT_NE(m.find("file 0 ('0F4A7C1E-3B2D-4E5F-8A9B-0C1D2E3F4A5B') needs it"), std::string::npos) << m;
  // An alignment stated for the volume is not raised silently to what a file needs: 0x100 against
  // 0x1000 is an error.
  m = ErrorOf(Main(file, "alignment = 0x100\n"));
  EXPECT_NE(m.find("alignment 0x100 is below the 0x1000"), std::string::npos) << m;
  Bytes img = Build(Main(file)).image;
  ImageTree t = ParseImage(img);
  ASSERT_TRUE(t.problems.empty()) << FormatTree(t);
  const ParsedFile& f = t.volumes[0].files.at(1);  // behind a pad file
  ASSERT_EQ(f.type, EFI_FV_FILETYPE_PEIM);
  // The file's data starts on a multiple of 0x1000, but the image must too, and it lies behind a
  // 4-byte section header. Another section therefore comes first and fills the space up to 4 bytes
  // before the next multiple, 0xFFC bytes in the nearest case, which makes the image section 1.
  const ParsedSection& pe = f.sections.at(1);
  ASSERT_TRUE(pe.image);
  EXPECT_EQ(pe.image->imageBase, 0xFFF00000 + pe.offset + 4);
  EXPECT_EQ(pe.image->imageBase % 0x1000, 0u);
  // The firmware's loader takes the rebased image as it lies in flash and runs it there.
  LoadedImage loaded;
  // An empty string means the loader accepted the image. It is loaded at the base it is already
  // linked to, so the absolute address at kAbs32 must come out the same as in flash.
  ASSERT_EQ(LoadWithFirmwareLoader(pe.body, pe.image->imageBase, &loaded), "");
  EXPECT_EQ(loaded.entry, pe.image->imageBase + testpe::kEntry);
  EXPECT_EQ(U32At(loaded.memory, testpe::kAbs32), U32At(pe.body, testpe::kAbs32));
  EXPECT_EQ(t.volumes[0].alignment, 0x1000u);
  EXPECT_EQ(f.dataAlignment, 0x1000u);  // the attribute states it for tools that rebuild the volume
  // File alignment is measured from the start of the volume to the data behind the 24-byte file
  // header, not to the header itself.
  EXPECT_EQ((f.offset + 24 - t.volumes[0].offset) % 0x1000, 0u);
  // A placed volume that breaks the alignment it states is refused too.
  m = ErrorOf(std::string(kFlash) + "[[volume]]\nname = \"ODD\"\noffset = 0x48000\nalignment = 0x10000\n" + kBoot);
  EXPECT_NE(m.find("volume 'ODD': placed at 0xFFF48000, which is not a multiple of its alignment 0x10000"), std::string::npos) << m;
}

// Embedded volumes land on their alignment: in place through the file's placement, inside a
// type-1 stream at an aligned offset of the expanded data. A type-0 stream starts 9 bytes
// into its section, so no volume in it can be aligned.
TEST_F(Layout, EmbeddedVolumesLandOnTheirAlignment) {
  std::string inner = "[[volume]]\nname = \"IN\"\nembedded = true\nalignment = 0x40\n"
                      "  [[volume.file]]\n  name = \"1F4A7C1E-3B2D-4E5F-8A9B-0C1D2E3F4A5B\"\n  raw = \"sec.bin\"\n";
  // The same inner volume goes through four routes: bare, compressed, wrapped in a CRC32 section,
  // and both together. Each has different headers ahead of the volume and so needs its own
  // padding.
  for (const char* keys : {"fv = \"IN\"\n", "fv = \"IN\"\ncompress = true\n", "fv = \"IN\"\nguided = \"crc32\"\n",
                           "fv = \"IN\"\ncompress = true\nguided = \"crc32\"\n"}) {
    std::string text = std::string(kFlash) + inner + "[[volume]]\nname = \"MAIN\"\noffset = 0x40000\n" +
                       "  [[volume.file]]\n  name = \"0F4A7C1E-3B2D-4E5F-8A9B-0C1D2E3F4A5B\"\n  type = \"FIRMWARE_VOLUME_IMAGE\"\n" + keys + kBoot;
    ImageTree t = ParseImage(Build(text).image);
    EXPECT_TRUE(t.problems.empty()) << keys << FormatTree(t);
    std::string tree = FormatTree(t);
    EXPECT_NE(tree.find("align 0x40"), std::string::npos) << keys << tree;
  }
  std::string m = ErrorOf(std::string(kFlash) + inner + "[[volume]]\nname = \"MAIN\"\noffset = 0x40000\n" +
                          "  [[volume.file]]\n  name = \"0F4A7C1E-3B2D-4E5F-8A9B-0C1D2E3F4A5B\"\n  fv = \"IN\"\n  compress = true\n  compression = 0\n" + kBoot);
  EXPECT_NE(m.find("in a type-0 compression section lies at an odd address"), std::string::npos) << m;
}

namespace {

// The block map adds up to the volume's size: 2 x 0x8000 + 8 x 0x1000 = 0x18000. fv_name is needed
// because a volume with extension entries is refused without one. The last file gives no type and
// reads back as FREEFORM.
const char* kKinds = R"(
[[volume]]
name = "MAIN"
offset = 0x40000
blocks = [[2, 0x8000], [8, 0x1000]]
fv_name = "Peim"
flags = ["PUBLISH_FOR_DXE"]
  [[volume.ext_entry]]
  type = "GUID"
  guid = "gEfiPeiStallPpiGuid"
  data = "sec.bin"
  [[volume.ext_entry]]
  type = "USED_SIZE"
  [[volume.file]]
  name = "11111111-0000-0000-0000-000000000001"
  type = "DRIVER"
  pe = "peim.efi"
  depex = "SOR gEfiPeiStallPpiGuid AND NOT gEfiPeiResetPpiGuid"
  version = "1.2"
  build = 7
  fixed = true
  [[volume.file]]
  name = "11111111-0000-0000-0000-000000000002"
  type = "DRIVER"
  raw = "sec.bin"
  dxe_depex = "BEFORE gEfiPeiStallPpiGuid"
  guided = "crc32"
  [[volume.file]]
  name = "11111111-0000-0000-0000-000000000003"
  type = "COMBINED_PEIM_DRIVER"
  raw = "sec.bin"
  pei_depex = "gEfiPeiStallPpiGuid"
  dxe_depex = "AFTER gEfiPeiResetPpiGuid"
  guided = "gEfiPeiResetPpiGuid"
  guided_attributes = []
  [[volume.file]]
  name = "11111111-0000-0000-0000-000000000004"
  raw = "sec.bin"
  align = 0x1000
)";

}  // namespace

// Every kind of section and file the layout can ask for, read back by inspect and found by
// the firmware's own file walker.
TEST_F(Layout, BuildsEveryKindOfSectionAndFile) {
  FlashResult r = Build(std::string(kFlash) + kKinds + kBoot);
  ImageTree t = ParseImage(r.image);
  ASSERT_TRUE(t.problems.empty()) << FormatTree(t);
  std::string tree = FormatTree(t);
  // The lines are regular expressions, so the plus sign is escaped. Dependency expressions read
  // back in postfix order: NOT applies to the second GUID before AND joins the two. The PEI one is
  // 0x16 bytes: a 4-byte header, PUSH, a 16-byte GUID and END, or 4 + 1 + 16 + 1 = 22.
  for (const char* line :
       {"blocks 2x0x8000\\+8x0x1000", "ext-entry GUID gEfiPeiStallPpiGuid 16 bytes", "ext-entry USED_SIZE 0x",
        "DRIVER valid size 0x[0-9A-F]+ header ok data ok fixed", "VERSION size 0x[0-9A-F]+: build 7 \"1.2\"",
        "DXE_DEPEX size 0x[0-9A-F]+: SOR PUSH gEfiPeiStallPpiGuid PUSH gEfiPeiResetPpiGuid NOT AND END",
        "GUID_DEFINED size 0x[0-9A-F]+ gEfiCrc32GuidedSectionExtractionGuid: CRC32 ok",
        "DXE_DEPEX size 0x[0-9A-F]+: BEFORE gEfiPeiStallPpiGuid END", "PEI_DEPEX size 0x16: PUSH gEfiPeiStallPpiGuid END",
        "DXE_DEPEX size 0x[0-9A-F]+: AFTER gEfiPeiResetPpiGuid END", "GUID_DEFINED size 0x[0-9A-F]+ gEfiPeiResetPpiGuid\n",
        "FREEFORM valid size 0x[0-9A-F]+ header ok data ok align 0x1000"})
    EXPECT_TRUE(std::regex_search(tree, std::regex(line))) << line << "\n" << tree;
  const ParsedVolume& main = t.volumes[0];
  EXPECT_EQ(main.length, 0x18000u);
  ASSERT_EQ(main.extEntries.size(), 2u);
  // The used size runs to the end of the last file.
  const ParsedFile& last = main.files.back();
  // The value counts from the start of the volume, while parsed offsets count from the start of
  // the flash, so the volume's offset is taken off. The last file's size is rounded up to 8, the
  // step on which files follow each other.
  EXPECT_EQ(U32At(main.extEntries[1].second, 0), last.offset - main.offset + AlignUp(last.size, 8));
  const auto* fv = (const EFI_FIRMWARE_VOLUME_HEADER*)(r.image.data() + main.offset);
  for (const auto& f : main.files) {
    EFI_PEI_FILE_HANDLE found = nullptr;
    // Pad files are filler with no name to look up, so the walker is asked only for the others.
    if (f.type == EFI_FV_FILETYPE_FFS_PAD) continue;
    ASSERT_EQ(WalkFiles(fv, &f.name, 0, &found, nullptr), EFI_SUCCESS) << FormatGuid(f.name);
    // The walker returns a pointer into the image itself, so its distance from the start must
    // equal the offset that inspect found on its own.
    EXPECT_EQ((const uint8_t*)found - r.image.data(), (long)f.offset);
  }
  // A damaged CRC32 section is reported.
  Bytes damaged = r.image;
  // Flips one bit in the last byte of each section whose checksum was good. That byte is data and
  // not header, so the section still parses and only the CRC comparison can fail. The change is
  // made in a copy.
  for (const auto& f : main.files)
    for (const auto& s : f.sections)
      if (s.note == "CRC32 ok") damaged[s.offset + s.size - 1] ^= 1;
  EXPECT_NE(FormatTree(ParseImage(damaged)).find("does not match the data's"), std::string::npos);
}

TEST_F(Layout, RefusesWhatReadersCannotHandle) {
  std::string f = kFlash, b = kBoot;
  // Ends inside the file's table, so a case adds file keys directly behind it. Cases about the
  // volume's own keys write out the whole volume instead.
  std::string v = "[[volume]]\nname = \"A\"\noffset = 0x40000\n[[volume.file]]\nname = \"Peim\"\n";
  // Most cases are layouts that are well formed but that the reader of the result could not use.
  // By number: build 70000 does not fit the version section's 16-bit field, which ends at 65535,
  // and one block of 0x1000 does not cover a size of 0x2000.
  struct Case {
    std::string text, message;
  } cases[] = {
      {f + v + "type = \"DRIVER\"\npei_depex = \"TRUE\"\n" + b, "a DXE driver takes no PEI dependency expression"},
      {f + v + "type = \"PEIM\"\ndepex = \"BEFORE gEfiPeiStallPpiGuid\"\n" + b, "BEFORE and AFTER are DXE opcodes"},
      {f + v + "type = \"PEIM\"\ndepex = \"SOR TRUE\"\n" + b, "SOR is a DXE opcode"},
      {f + v + "type = \"DRIVER\"\ndepex = \"TRUE AND BEFORE gEfiPeiStallPpiGuid\"\n" + b, "depex"},
      {f + v + "type = \"PEIM\"\ndxe_depex = \"TRUE\"\n" + b, "only DRIVER and COMBINED_PEIM_DRIVER"},
      {f + v + "version = \"1\"\nbuild = 70000\n" + b, "above"},
      {f + v + "build = 2\n" + b, "build needs version"},
      {f + v + "raw = \"sec.bin\"\nguided = \"Nope\"\n" + b, "'Nope' is neither"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0x40000\nfile_system = \"FFS3\"\nflags = [\"PUBLISH_POST_MEMORY\"]\n" + b,
       "the PEI core reads FFS2 only"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0x40000\nblocks = [[1, 0x1000]]\nblock_size = 0x1000\n" + b, "either block_size or blocks"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0x40000\nblocks = [[1, 0x1000]]\nsize = 0x2000\n" + b, "block map covers 0x1000"},
      {f + "[[volume]]\nname = \"A\"\noffset = 0x40000\n[[volume.ext_entry]]\ntype = \"USED_SIZE\"\n" + b, "need an FvName"},
  };
  for (const auto& c : cases) {
    std::string m = ErrorOf(c.text);
    EXPECT_NE(m.find(c.message), std::string::npos) << "want '" << c.message << "', got '" << m << "' for:\n" << c.text;
  }
}

// A file above 16 MiB makes its volume FFS3, with the large-file header, which inspect reads;
// the PEI core walks FFS2 only, so no volume it dispatches may hold one.
TEST_F(Layout, LargeFilesMakeAnFfs3Volume) {
  // A plain file header holds its size in 24 bits, at most 16,777,215. With 100 bytes above 16 MiB
  // the content alone passes that limit.
  WriteFile(dir_ / "big.bin", Bytes((16u << 20) + 100, 0x5A));
  // kFlash is too small for this file, so the test brings its own 32 MiB flash. It repeats the
  // Peim name because kBoot refers to it. BIG and BOOT then both hold a file of that GUID, which
  // is accepted: file names are unique within a volume, not across the flash.
  std::string flash = "[flash]\nsize = 0x2000000\n[guids]\nPeim = \"7A5E4B1D-2C3F-4E6A-9B8C-1D2E3F405162\"\n";
  auto big = [](const char* keys) {
    return "[[volume]]\nname = \"BIG\"\noffset = 0\n" + std::string(keys) + "[[volume.file]]\nname = \"Peim\"\nraw = \"big.bin\"\n";
  };
  ImageTree t = ParseImage(Build(flash + big("") + kBoot).image);
  ASSERT_TRUE(t.problems.empty()) << FormatTree(t);
  std::string tree = FormatTree(t);
  EXPECT_NE(tree.find("FFS3"), std::string::npos) << tree;
  EXPECT_NE(tree.find("large"), std::string::npos) << tree;
  ASSERT_FALSE(t.volumes[0].files.empty());
  const ParsedSection& raw = t.volumes[0].files[0].sections.at(0);
  // The section is above the 24-bit limit as well, so its header grows from 4 to 8 bytes to add a
  // 32-bit size.
  EXPECT_EQ(raw.headerSize, 8);
  EXPECT_EQ(raw.body.size(), (16u << 20) + 100);
  // The same volume becomes an error once a flag publishes it to the PEI core.
  std::string m = ErrorOf(flash + big("flags = [\"PUBLISH_PRE_MEMORY\"]\n") + kBoot);
  EXPECT_NE(m.find("reads FFS2 only"), std::string::npos) << m;
}

namespace {

// Readers find a file by its name and the layout's own names by label: a second of either is
// refused, naming both entries.
TEST_F(Layout, NamesAreUniqueAndBothEntriesAreNamed) {
  // Labelled First, this is file 0 in the cases that use it. Messages quote a file's label or, as
  // 'Second' shows, its ui text, which lets both entries be told apart even when they share a
  // GUID.
  const std::string a = "  [[volume.file]]\n  name = \"0F4A7C1E-3B2D-4E5F-8A9B-0C1D2E3F4A5B\"\n  label = \"First\"\n  raw = \"sec.bin\"\n";
  const std::string volume = "[[volume]]\nname = \"MAIN\"\noffset = 0x40000\n";
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"two files of one GUID",
       volume + a + "  [[volume.file]]\n  name = \"0F4A7C1E-3B2D-4E5F-8A9B-0C1D2E3F4A5B\"\n  ui = \"Second\"\n  raw = \"sec.bin\"\n",
       {"volume 'MAIN' file 1 ('Second')", "volume 'MAIN' file 0 ('First')", "one file of each name"}},
      {"one label for two files",
       volume + a + "  [[volume.file]]\n  name = \"1F4A7C1E-3B2D-4E5F-8A9B-0C1D2E3F4A5B\"\n  label = \"First\"\n  raw = \"sec.bin\"\n",
       {"volume 'MAIN' file 1 ('First')", "label 'First' is already that of volume 'MAIN' file 0 ('First')"}},
      {"a label that is a [guids] name",
       volume + "  [[volume.file]]\n  name = \"1F4A7C1E-3B2D-4E5F-8A9B-0C1D2E3F4A5B\"\n  label = \"Peim\"\n  raw = \"sec.bin\"\n",
       {"volume 'MAIN' file 0 ('Peim')", "already a name in [guids]"}},
      {"a file named like the flash layout file",
       std::string(kBoot) + "  [[volume.file]]\n  name = \"0DCA793A-EA96-42D8-BD7B-DC7F684E38C1\"\n  raw = \"sec.bin\"\n",
       {"volume 'BOOT' file 2", "flash layout file"}},
  };
  for (const auto& c : cases) {
    // The last case extends BOOT and already contains kBoot; adding it again would raise the
    // second boot volume error instead. The file appended there is file 2 and clashes with one
    // that the builder adds itself, not with a listed entry.
    std::string text = std::string(kFlash) + c.text + (c.text.find("name = \"BOOT\"") == std::string::npos ? kBoot : "");
    std::string m = ErrorOf(text);
    for (const auto& n : c.names) EXPECT_NE(m.find(n), std::string::npos) << c.what << ": want '" << n << "', got '" << m << "'";
  }
}

}  // namespace

namespace {

// A section search opens the first encapsulation and answers from inside it: a PEIM's
// dependency section goes ahead of its compressed or GUID-wrapped image, and the built file
// reads back with no problem.
TEST_F(Layout, DependencySectionsComeAheadOfEncapsulations) {
  for (const char* wrap : {"compress = true\n", "compress = true\ncompression = 0\n", "guided = \"crc32\"\n"}) {
    std::string keys = std::string("type = \"PEIM\"\npe = \"peim.efi\"\ndepex = \"gEfiPeiStallPpiGuid\"\nui = \"P\"\n") + wrap;
    ImageTree t = ParseImage(Build(Main(keys)).image);
    ASSERT_TRUE(t.problems.empty()) << wrap << FormatTree(t);
    const ParsedFile& f = t.volumes[0].files.at(0);
    // Sections found inside an encapsulation are listed after it, so the least to expect is the
    // dependency section, the wrapper and what the wrapper holds.
    ASSERT_GE(f.sections.size(), 3u) << wrap;
    EXPECT_EQ(f.sections[0].type, EFI_SECTION_PEI_DEPEX) << wrap << FormatTree(t);
    EXPECT_TRUE(IsEncapsulationSection(f.sections[1].type)) << wrap << FormatTree(t);
  }
  // A plain image keeps the first place, where the alignment of an image that runs in place
  // is worked out.
  ImageTree t = ParseImage(Build(Main("type = \"PEIM\"\npe = \"peim.efi\"\ndepex = \"gEfiPeiStallPpiGuid\"\n")).image);
  EXPECT_EQ(t.volumes[0].files.at(0).sections.at(0).type, EFI_SECTION_PE32) << FormatTree(t);
}

}  // namespace
