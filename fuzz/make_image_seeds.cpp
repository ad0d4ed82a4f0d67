// Writes the seeds of the loader, volume and inspect harnesses under OUT/loader, OUT/volume
// and OUT/inspect: images built with the image library (a small PE32 and PE32+ with base
// relocations, a CodeView record and an "HII" resource, and their TE forms), the
// toolchain-built images of FWDIR when given, and volumes holding every kind of section
// the core opens.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_guids.h"
#include "tools/fwimage/lib/depex.h"
#include "tools/fwimage/lib/layout.h"
#include "tools/fwimage/lib/pe_image.h"
#include "tools/fwimage/lib/section.h"
#include "tools/fwimage/lib/volume.h"

using fwimage::Bytes;
using fwimage::PutU16;
using fwimage::PutU32;
using fwimage::PutU64;

namespace {

// Sections at file offsets equal to their RVAs: .text (two absolute addresses), .rdata
// (debug directory, RSDS record, resource tree), .reloc.
Bytes TinyPe(bool plus) {
  // Headers fill the first 0x200 bytes, then come three sections of 0x100 bytes each. Since
  // offsets equal RVAs, one number below serves as both; fields not written stay 0.
  Bytes b(0x500, 0);
  PutU16(b, 0, 0x5A4D);
  PutU32(b, 0x3C, 0x40);
  // The optional header follows the 4-byte signature and the 20-byte file header.
  const size_t pe = 0x40, opt = pe + 24;
  // Fixed fields plus 16 directories of 8 bytes: 112 + 128 = 240 for PE32+, 96 + 128 = 224 for
  // PE32.
  const uint16_t optSize = plus ? 240 : 224;
  PutU32(b, pe, 0x00004550);
  PutU16(b, pe + 4, plus ? IMAGE_FILE_MACHINE_X64 : IMAGE_FILE_MACHINE_I386);
  PutU16(b, pe + 6, 3);
  PutU16(b, pe + 20, optSize);
  // The relocations-stripped bit (bit 0) stays clear, so the image may be loaded away from its
  // linked base.
  PutU16(b, pe + 22, 0x2102);
  PutU16(b, opt, plus ? EFI_IMAGE_NT_OPTIONAL_HDR64_MAGIC : EFI_IMAGE_NT_OPTIONAL_HDR32_MAGIC);
  PutU32(b, opt + 16, 0x200);
  PutU32(b, opt + 20, 0x200);  // BaseOfCode: where a TE form's headers end
  // The image base is 8 bytes at offset 24 in PE32+, but 4 bytes at offset 28 in PE32. The
  // absolute addresses stored in .text are built on this value.
  if (plus) PutU64(b, opt + 24, 0x10000);
  else PutU32(b, opt + 28, 0x10000);
  // Section and file alignment are the same, which is what lets file offsets equal RVAs.
  PutU32(b, opt + 32, 0x100);
  PutU32(b, opt + 36, 0x100);
  PutU32(b, opt + 56, 0x500);
  PutU32(b, opt + 60, 0x200);
  PutU16(b, opt + 68, EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER);
  const size_t dirs = opt + (plus ? 112 : 96);
  PutU32(b, dirs - 4, 16);
  PutU32(b, dirs + 8 * 2, 0x340), PutU32(b, dirs + 8 * 2 + 4, 0x80);  // resources
  PutU32(b, dirs + 8 * 5, 0x400), PutU32(b, dirs + 8 * 5 + 4, 20);    // relocations
  PutU32(b, dirs + 8 * 6, 0x300), PutU32(b, dirs + 8 * 6 + 4, 28);    // debug
  const char* names[] = {".text", ".rdata", ".reloc"};
  for (uint32_t i = 0; i < 3; i++) {
    // The section table follows the optional header. Even for PE32+ it ends at 0x148 + 3 * 40 =
    // 0x1C0, inside the 0x200 bytes of headers.
    size_t s = opt + optSize + 40 * i;
    for (size_t c = 0; names[i][c]; c++) b[s + c] = (uint8_t)names[i][c];
    PutU32(b, s + 8, 0x100);
    PutU32(b, s + 12, 0x200 + 0x100 * i);
    PutU32(b, s + 16, 0x100);
    PutU32(b, s + 20, 0x200 + 0x100 * i);
    PutU32(b, s + 36, i == 0 ? 0x60000020u : 0x40000040u);
  }
  // A lone return instruction at the entry point, 0x200.
  b[0x200] = 0xC3;
  // These point at the debug directory and the CodeView record: 0x10000 + 0x300 and 0x10000 +
  // 0x320. The relocation block below must list the same places, 0x210 and, for PE32, 0x214.
  if (plus) PutU64(b, 0x210, 0x10300);
  else PutU32(b, 0x210, 0x10300), PutU32(b, 0x214, 0x10320);
  // Debug directory entry and its CodeView record.
  PutU32(b, 0x300 + 12, EFI_IMAGE_DEBUG_TYPE_CODEVIEW);
  // Size, RVA and file offset of the record; its 0x20 bytes end at 0x340, where the resources
  // begin.
  PutU32(b, 0x300 + 16, 0x20);
  PutU32(b, 0x300 + 20, 0x320);
  PutU32(b, 0x300 + 24, 0x320);
  PutU32(b, 0x320, CODEVIEW_SIGNATURE_RSDS);
  // The name follows the 4-byte signature, 16-byte GUID and 4-byte age. Its five characters end at
  // byte 29, so the zero fill terminates it within the record.
  b[0x320 + 24] = 'a', b[0x320 + 25] = '.', b[0x320 + 26] = 'p', b[0x320 + 27] = 'd', b[0x320 + 28] = 'b';
  // Resources: a named root entry "HII", one subdirectory, a data entry.
  const size_t r = 0x340;
  PutU16(b, r + 12, 1);
  // Offsets here count from the resource root. The high bit marks the first as a name string and
  // the second as a subdirectory.
  PutU32(b, r + 16, 0x80000000u | 0x40), PutU32(b, r + 20, 0x80000000u | 0x18);
  PutU16(b, r + 0x18 + 14, 1);
  // The subdirectory's entry has no high bit in its offset, so 0x30 leads to a data entry. That
  // entry holds an RVA instead, 0x3F0, still inside .rdata.
  PutU32(b, r + 0x28, 1), PutU32(b, r + 0x2C, 0x30);
  PutU32(b, r + 0x30, 0x3F0), PutU32(b, r + 0x34, 8);
  PutU16(b, r + 0x40, 3), PutU16(b, r + 0x42, 'H'), PutU16(b, r + 0x44, 'I'), PutU16(b, r + 0x46, 'I');
  // One relocation block for page 0x200: two HIGHLOW (or one DIR64) and padding.
  PutU32(b, 0x400, 0x200);
  // 8 bytes of header and six 2-byte entries; it must agree with the size in the relocation
  // directory. Entries left at 0 are padding.
  PutU32(b, 0x404, 20);
  // The type sits in the top 4 bits and the offset within the page in the low 12: HIGHLOW with
  // 0x10 is 0x3010 and patches 0x200 + 0x10 = 0x210.
  if (plus) PutU16(b, 0x408, (uint16_t)(EFI_IMAGE_REL_BASED_DIR64 << 12 | 0x10));
  else PutU16(b, 0x408, (uint16_t)(EFI_IMAGE_REL_BASED_HIGHLOW << 12 | 0x10)),
       PutU16(b, 0x40A, (uint16_t)(EFI_IMAGE_REL_BASED_HIGHLOW << 12 | 0x14));
  // The 16-bit kinds aim at 0x218 and 0x21C, past the stored addresses, so they do not disturb
  // them.
  PutU16(b, 0x40C, (uint16_t)(EFI_IMAGE_REL_BASED_HIGH << 12 | 0x18));
  PutU16(b, 0x40E, (uint16_t)(EFI_IMAGE_REL_BASED_LOW << 12 | 0x1C));
  return b;
}

// Names differ only in their first field, and equal numbers give equal GUIDs; that is how the
// apriori file refers to the others.
EFI_GUID Name(uint32_t n) { return EFI_GUID{n, 0x5EED, 0x4F00, {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}}; }

Bytes Depex(const std::string& text) {
  fwimage::GuidNames names = {{"Present", fuzzguid::kPresent}, {"Absent", fuzzguid::kAbsent}};
  return fwimage::DepexSection(fwimage::CompileDepex(text, names));
}

fwimage::VolumeFile Peim(uint32_t n, const Bytes& sections) {
  fwimage::VolumeFile f;
  f.file.name = Name(n);
  f.file.type = EFI_FV_FILETYPE_PEIM;
  f.file.data = sections;
  return f;
}

// Volumes() picks files to damage by index, so the order of the push_back calls matters: index 4
// is the file named Name(6), not Name(5).
fwimage::VolumeSpec BaseVolume(const Bytes& te, const Bytes& pe) {
  using fwimage::SectionStream;
  fwimage::VolumeSpec spec;
  spec.blockSize = 0x10;
  Bytes inner = SectionStream({Depex("Present OR Absent"), fwimage::RawSection({1, 2, 3, 4})});
  spec.files.push_back(Peim(1, SectionStream({Depex("Present AND NOT Absent"), fwimage::TeSection(te),
                                              fwimage::UserInterfaceSection("One")})));
  // Dependency expression and image both lie inside the compressed section, so neither can be
  // found before it is expanded.
  spec.files.push_back(Peim(2, SectionStream({fwimage::CompressionSection(
                                   SectionStream({Depex("TRUE"), fwimage::Pe32Section(pe)}), EFI_STANDARD_COMPRESSION)})));
  // Two GUID-defined sections around a compressed one: three layers to open before the expression
  // in inner is reached.
  spec.files.push_back(Peim(3, SectionStream({fwimage::GuidDefinedSection(
                                   fuzzguid::kSubRange,
                                   SectionStream({fwimage::GuidDefinedSection(
                                       fuzzguid::kSubRange, SectionStream({fwimage::CompressionSection(inner)}))}))})));
  spec.files.push_back(Peim(4, SectionStream({fwimage::GuidDefinedSection(fuzzguid::kRefused, inner),
                                              fwimage::VersionSection(1, "1.0"), Depex("Absent")})));
  // Content readable without its PPI: inspect opens it, the core has no PPI for it.
  spec.files.push_back(Peim(6, SectionStream({fwimage::GuidDefinedSection(
                                   Name(60), SectionStream({Depex("TRUE"), fwimage::RawSection({5})}), 0)})));
  fwimage::VolumeFile raw;
  raw.file.name = Name(5);
  raw.file.type = EFI_FV_FILETYPE_FREEFORM;
  raw.file.data = SectionStream({fwimage::FreeformSection(Name(50), {9, 9, 9}), fwimage::RawSection({7, 7})});
  spec.files.push_back(raw);
  fwimage::VolumeFile apriori;
  // Name(9) belongs to no file in this volume, so the list also holds an entry without a match.
  apriori.file = fwimage::AprioriFile({Name(3), Name(1), Name(9)});
  spec.files.push_back(apriori);
  return spec;
}

// Variants of the base volume: other polarity, an extended header, damaged and deleted
// files, a nested volume.
std::vector<Bytes> Volumes(const Bytes& te, const Bytes& pe) {
  std::vector<Bytes> out;
  fwimage::VolumeSpec spec = BaseVolume(te, pe);
  out.push_back(fwimage::Volume(spec));
  fwimage::VolumeSpec zero = spec;
  zero.erasePolarity = false;
  zero.fvName = Name(100);
  out.push_back(fwimage::Volume(zero));
  fwimage::VolumeSpec damaged = spec;
  // damaged is a copy, so the base volume in out[0] stays intact.
  damaged.files[0].file.state = fwimage::state::Deleted;
  damaged.files[1].file.corruptDataChecksum = true;
  damaged.files[3].file.state = fwimage::state::MarkedForUpdate;
  damaged.files[4].file.data.clear();
  damaged.files[4].file.state = fwimage::state::HeaderInvalid;
  out.push_back(fwimage::Volume(damaged));
  fwimage::VolumeSpec outer;
  outer.blockSize = 0x10;
  fwimage::VolumeFile holder;
  holder.file.name = Name(200);
  holder.file.type = EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE;
  // The nested volumes are finished images taken from out, so the first two must be built before
  // this one: the base volume goes in plain, the zero-polarity one compressed.
  holder.file.data = fwimage::SectionStream({fwimage::FvImageSection(out[0])});
  outer.files.push_back(holder);
  outer.files.push_back(Peim(201, fwimage::SectionStream({fwimage::CompressionSection(
                                      fwimage::SectionStream({fwimage::FvImageSection(out[1])}), EFI_STANDARD_COMPRESSION)})));
  out.push_back(fwimage::Volume(outer));
  return out;
}

void Write(const std::filesystem::path& dir, const std::string& name, const Bytes& b) {
  std::filesystem::create_directories(dir);
  fwimage::WriteFile((dir / name).string(), b);
}

// The TE form when the image has one.
void WithTe(std::vector<std::pair<std::string, Bytes>>& images, const std::string& name, const Bytes& pe) {
  // Added before the conversion is tried, so an image without a TE form still yields its own seed.
  images.push_back({name, pe});
  try {
    images.push_back({name + ".te", fwimage::ConvertToTeUnchecked(pe)});
  } catch (const fwimage::Error&) {
  }
}

// A whole flash as the layout builder makes it, small enough for the fuzzer: a variable
// store, a named volume and the boot volume with its flash layout file.
Bytes SmallFlash(const std::filesystem::path& inputs) {
  Write(inputs, "top.bin", Bytes(16, 0x90));
  fwimage::LayoutOptions options;
  options.baseDir = inputs.string();
  const char* layout = R"(
[flash]
size = 0x10000
[nvram]
offset = 0
blocks = 4
block_size = 0x1000
  [[nvram.variable]]
  name = "Seed"
  guid = "5D2C6A0E-7B41-4C8E-9F36-2A1B8C4D7E90"
  u8 = [1]
[[volume]]
name = "MAIN"
offset = 0x4000
size = 0x4000
fv_name = "045B4447-0DFC-4A3F-99A4-05943F987EDC"
flags = ["PUBLISH_PRE_MEMORY"]
  [[volume.file]]
  name = "0F4A7C1E-3B2D-4E5F-8A9B-0C1D2E3F4A5B"
  ui = "Data"
  raw = "top.bin"
[[volume]]
name = "BOOT"
boot = true
  [[volume.file]]
  name = "1BA0062E-C779-4582-8566-336AE8F78F09"
  type = "RAW"
  raw = "top.bin"
  top = true
)";
  return fwimage::BuildFlashFromText(layout, options).image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: make_image_seeds OUT [FWDIR]\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::vector<std::pair<std::string, Bytes>> images;
  WithTe(images, "tiny32", TinyPe(false));
  WithTe(images, "tiny64", TinyPe(true));
  if (argc == 3 && std::filesystem::is_directory(argv[2])) {
    for (const auto& entry : std::filesystem::directory_iterator(argv[2])) {
      if (entry.path().extension() == ".efi") WithTe(images, entry.path().filename().string(), fwimage::ReadFile(entry.path().string()));
    }
  }
  for (const auto& [name, image] : images) Write(out / "loader", name, image);
  const Bytes te = fwimage::ConvertToTeUnchecked(TinyPe(false));
  std::vector<Bytes> volumes = Volumes(te, TinyPe(false));
  Bytes flash(0x40, 0xFF);
  for (size_t i = 0; i < volumes.size(); i++) {
    Write(out / "volume", "fv" + std::to_string(i), volumes[i]);
    Write(out / "inspect", "fv" + std::to_string(i), volumes[i]);
    fwimage::Append(flash, volumes[i]);
    fwimage::PadTo(flash, 0x40, 0xFF);
  }
  Write(out / "inspect", "flash", flash);
  for (const auto& entry : std::filesystem::directory_iterator(out / "inspect"))
    Write(out / "map", entry.path().filename().string(), fwimage::ReadFile(entry.path().string()));
  Write(out / "map", "layout-flash", SmallFlash(out / "map-inputs"));
  return 0;
}
