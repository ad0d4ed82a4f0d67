#include "tools/fwimage/lib/pe_image.h"

#include <cstring>

namespace fwimage {

namespace {

struct SectionHeader {
  std::string name;
  uint32_t virtualSize, virtualAddress, sizeOfRawData, pointerToRawData;
};

// What the three operations need from the headers of either form.
struct Headers {
  bool te = false, plus = false;
  size_t peHeader = 0;     // offset of "PE\0\0"
  size_t optional = 0;     // offset of the optional header
  size_t sectionTable = 0; // file offset of the first section header
  uint16_t machine = 0, subsystem = 0, characteristics = 0, stripped = 0;
  uint32_t entry = 0, baseOfCode = 0, sizeOfImage = 0, sizeOfHeaders = 0, sectionAlignment = 0;
  uint64_t imageBase = 0;
  size_t imageBaseAt = 0;  // file offset of the ImageBase field
  uint32_t dirCount = 0;
  uint32_t relocRva = 0, relocSize = 0, debugRva = 0, debugSize = 0;
  std::vector<SectionHeader> sections;
  // File offset of PE offset y in this file: y + shift (TE: 40 - StrippedSize).
  int64_t shift = 0;
};

void ReadSections(const Bytes& b, Headers& h, size_t count) {
  for (size_t i = 0; i < count; i++) {
    size_t at = h.sectionTable + 40 * i;
    if (!InRange(b.size(), at, 40)) throw Error("section header " + std::to_string(i) + " past the end");
    SectionHeader s;
    s.name.assign((const char*)b.data() + at, strnlen((const char*)b.data() + at, 8));
    s.virtualSize = U32At(b, at + 8);
    s.virtualAddress = U32At(b, at + 12);
    s.sizeOfRawData = U32At(b, at + 16);
    s.pointerToRawData = U32At(b, at + 20);
    int64_t file = (int64_t)s.pointerToRawData + h.shift;
    if (s.sizeOfRawData && (file < 0 || !InRange(b.size(), (size_t)file, s.sizeOfRawData)))
      throw Error("section '" + s.name + "' data [" + Hex((uint64_t)file) + ", +" + Hex(s.sizeOfRawData) +
                  ") lies outside the file");
    h.sections.push_back(s);
  }
}

Headers ParseTe(const Bytes& b) {
  Headers h;
  h.te = true;
  if (b.size() < 40) throw Error("TE header truncated");
  h.machine = U16At(b, 2);
  h.subsystem = b[5];
  h.stripped = U16At(b, 6);
  h.entry = U32At(b, 8);
  h.baseOfCode = U32At(b, 12);
  h.imageBase = U64At(b, 16);
  h.imageBaseAt = 16;
  h.relocRva = U32At(b, 24);
  h.relocSize = U32At(b, 28);
  h.debugRva = U32At(b, 32);
  h.debugSize = U32At(b, 36);
  h.sectionTable = 40;
  h.shift = 40 - (int64_t)h.stripped;
  ReadSections(b, h, b[4]);
  return h;
}

void ReadDirectories(const Bytes& b, Headers& h, size_t dirs) {
  h.dirCount = U32At(b, dirs - 4);
  if (h.dirCount > 5 && dirs + 6 * 8 <= h.sectionTable) {
    h.relocRva = U32At(b, dirs + 5 * 8);
    h.relocSize = U32At(b, dirs + 5 * 8 + 4);
  }
  if (h.dirCount > 6 && dirs + 7 * 8 <= h.sectionTable) {
    h.debugRva = U32At(b, dirs + 6 * 8);
    h.debugSize = U32At(b, dirs + 6 * 8 + 4);
  }
}

Headers ParsePe(const Bytes& b, size_t at) {
  Headers h;
  h.peHeader = at;
  if (U32At(b, at) != EFI_IMAGE_NT_SIGNATURE) throw Error("no PE signature at " + Hex(at));
  h.machine = U16At(b, at + 4);
  uint16_t count = U16At(b, at + 6);
  uint16_t optSize = U16At(b, at + 20);
  h.characteristics = U16At(b, at + 22);
  h.optional = at + 24;
  h.sectionTable = h.optional + optSize;
  uint16_t magic = U16At(b, h.optional);
  if (magic == EFI_IMAGE_NT_OPTIONAL_HDR32_MAGIC) h.plus = false;
  else if (magic == EFI_IMAGE_NT_OPTIONAL_HDR64_MAGIC) h.plus = true;
  else throw Error("unknown optional-header magic " + Hex(magic, 4));
  size_t minimum = h.plus ? 112 : 96;
  if (optSize < minimum) throw Error("optional header of " + std::to_string(optSize) + " bytes is too short");
  h.entry = U32At(b, h.optional + 16);
  h.baseOfCode = U32At(b, h.optional + 20);
  h.imageBaseAt = h.optional + (h.plus ? 24 : 28);
  h.imageBase = h.plus ? U64At(b, h.imageBaseAt) : U32At(b, h.imageBaseAt);
  h.sectionAlignment = U32At(b, h.optional + 32);
  h.sizeOfImage = U32At(b, h.optional + 56);
  h.sizeOfHeaders = U32At(b, h.optional + 60);
  h.subsystem = U16At(b, h.optional + 68);
  ReadDirectories(b, h, h.optional + (h.plus ? 112 : 96));
  ReadSections(b, h, count);
  return h;
}

Headers Parse(const Bytes& b) {
  if (b.size() < 2) throw Error("image truncated");
  uint16_t sig = U16At(b, 0);
  if (sig == EFI_TE_IMAGE_HEADER_SIGNATURE) return ParseTe(b);
  if (sig == EFI_IMAGE_DOS_SIGNATURE) {
    if (b.size() < 64) throw Error("DOS header truncated");
    return ParsePe(b, U32At(b, 0x3C));
  }
  return ParsePe(b, 0);
}

// File offset of [rva, rva + len) in this file, through the section table.
size_t RvaToFile(const Bytes& b, const Headers& h, uint64_t rva, size_t len) {
  for (const auto& s : h.sections) {
    if (rva < s.virtualAddress || rva - s.virtualAddress >= s.sizeOfRawData) continue;
    if (rva - s.virtualAddress + len > s.sizeOfRawData) break;
    int64_t at = (int64_t)s.pointerToRawData + (int64_t)(rva - s.virtualAddress) + h.shift;
    if (at < 0 || !InRange(b.size(), (size_t)at, len)) break;
    return (size_t)at;
  }
  throw Error("RVA " + Hex(rva) + " (" + std::to_string(len) + " bytes) is not in the file's section data");
}

void CheckRunsInPlace(const Headers& h) {
  for (const auto& s : h.sections)
    if (s.sizeOfRawData && s.pointerToRawData != s.virtualAddress)
      throw Error("section '" + s.name + "' at RVA " + Hex(s.virtualAddress) + " lies at file offset " +
                  Hex(s.pointerToRawData) + ": an image whose RVAs differ from its file offsets cannot run in place");
}

// The types the firmware's loader applies, with the same arithmetic, so that an image rebased
// here matches one the loader relocates; HIGHADJ needs a second slot and is refused there too.
void ApplyEntry(Bytes& b, const Headers& h, uint32_t page, uint16_t entry, uint64_t adjust) {
  unsigned type = entry >> 12;
  uint64_t rva = (uint64_t)page + (entry & 0xFFF);
  if (type == EFI_IMAGE_REL_BASED_ABSOLUTE) return;
  if (type == EFI_IMAGE_REL_BASED_HIGH || type == EFI_IMAGE_REL_BASED_LOW) {
    size_t at = RvaToFile(b, h, rva, 2);
    uint16_t delta = (uint16_t)(type == EFI_IMAGE_REL_BASED_HIGH ? adjust >> 16 : adjust);
    PutU16(b, at, (uint16_t)(U16At(b, at) + delta));
  } else if (type == EFI_IMAGE_REL_BASED_HIGHLOW) {
    size_t at = RvaToFile(b, h, rva, 4);
    PutU32(b, at, (uint32_t)(U32At(b, at) + (uint32_t)adjust));
  } else if (type == EFI_IMAGE_REL_BASED_DIR64) {
    size_t at = RvaToFile(b, h, rva, 8);
    PutU64(b, at, U64At(b, at) + adjust);
  } else {
    throw Error("relocation of type " + std::to_string(type) + " at RVA " + Hex(rva) +
                " is not supported (only 0, 1, 2, 3 and 10)");
  }
}

void ApplyRelocations(Bytes& b, const Headers& h, uint64_t adjust) {
  if (!h.relocSize) return;
  size_t start = RvaToFile(b, h, h.relocRva, h.relocSize);
  size_t end = start + h.relocSize;
  for (size_t at = start; at + 8 <= end;) {
    uint32_t page = U32At(b, at), size = U32At(b, at + 4);
    if (size < 8 || size > end - at)
      throw Error("relocation block at RVA " + Hex(h.relocRva + (at - start)) + " has a bad size " + std::to_string(size));
    for (size_t e = at + 8; e + 2 <= at + size; e += 2) ApplyEntry(b, h, page, U16At(b, e), adjust);
    at += size;
  }
}

}  // namespace

std::string MachineName(uint16_t machine) {
  switch (machine) {
    case IMAGE_FILE_MACHINE_I386: return "IA32";
    case IMAGE_FILE_MACHINE_X64: return "X64";
    case IMAGE_FILE_MACHINE_EBC: return "EBC";
    case IMAGE_FILE_MACHINE_IA64: return "IA64";
    default: return Hex(machine, 4);
  }
}

std::optional<ImageInfo> ReadImageInfo(const Bytes& image, std::string* why) {
  try {
    Headers h = Parse(image);
    ImageInfo i;
    i.te = h.te;
    i.pe32Plus = h.plus;
    i.machine = h.machine;
    i.subsystem = h.subsystem;
    i.imageBase = h.imageBase;
    i.headerAddress = h.te ? h.imageBase + h.stripped - 40 : h.imageBase;
    i.entryRva = h.entry;
    i.entryAddress = h.imageBase + h.entry;
    i.sizeOfImage = h.sizeOfImage;
    i.sectionAlignment = h.sectionAlignment;
    i.strippedSize = h.stripped;
    i.sections = (uint16_t)h.sections.size();
    i.relocsStripped = !h.te && (h.characteristics & EFI_IMAGE_FILE_RELOCS_STRIPPED);
    return i;
  } catch (const Error& e) {
    if (why) *why = e.what();
    return std::nullopt;
  }
}

Bytes ConvertToTe(const Bytes& pe) {
  Headers h = Parse(pe);
  if (h.te) throw Error("te: the image is already TE");
  if (h.sectionTable > 0xFFFF) throw Error("te: headers of " + std::to_string(h.sectionTable) + " bytes do not fit TE's StrippedSize");
  if (h.sectionTable < 40) throw Error("te: headers shorter than the TE header");
  if (h.sections.size() > 0xFF) throw Error("te: more than 255 sections");
  if (h.subsystem > 0xFF) throw Error("te: subsystem " + std::to_string(h.subsystem) + " does not fit TE's byte");
  for (const auto& s : h.sections)
    if (s.sizeOfRawData && s.pointerToRawData < h.sectionTable)
      throw Error("te: section '" + s.name + "' has data inside the headers");
  Bytes te(40, 0);
  PutU16(te, 0, EFI_TE_IMAGE_HEADER_SIGNATURE);
  PutU16(te, 2, h.machine);
  te[4] = (uint8_t)h.sections.size();
  te[5] = (uint8_t)h.subsystem;
  PutU16(te, 6, (uint16_t)h.sectionTable);
  PutU32(te, 8, h.entry);
  PutU32(te, 12, h.baseOfCode);
  PutU64(te, 16, h.imageBase);
  PutU32(te, 24, h.relocRva);
  PutU32(te, 28, h.relocSize);
  PutU32(te, 32, h.debugRva);
  PutU32(te, 36, h.debugSize);
  te.insert(te.end(), pe.begin() + (std::ptrdiff_t)h.sectionTable, pe.end());
  return te;
}

Bytes RebaseImage(const Bytes& image, uint64_t address) {
  Headers h = Parse(image);
  CheckRunsInPlace(h);
  // A TE image's ImageBase is that of the PE it came from, whose start lies StrippedSize - 40
  // bytes before the TE header.
  uint64_t newBase = h.te ? address + (uint64_t)h.shift : address;
  uint64_t adjust = newBase - h.imageBase;
  if (!h.plus && !h.te && newBase > 0xFFFFFFFFull) throw Error("rebase: " + Hex(newBase) + " does not fit a PE32 ImageBase");
  if (adjust && !h.te && (h.characteristics & EFI_IMAGE_FILE_RELOCS_STRIPPED))
    throw Error("rebase: the image has its relocations stripped and is linked at " + Hex(h.imageBase));
  Bytes out = image;
  ApplyRelocations(out, h, adjust);
  if (h.plus || h.te) PutU64(out, h.imageBaseAt, newBase);
  else PutU32(out, h.imageBaseAt, (uint32_t)newBase);
  return out;
}

}  // namespace fwimage
