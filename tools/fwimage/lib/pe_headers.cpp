// Parsing PE32, PE32+ and TE headers, each field read through a bounds check.
#include "tools/fwimage/lib/pe_headers.h"

#include <cstring>

#include "pi/pe.h"

namespace fwimage::pe {

namespace {

// Header fields are read through these, so that an image cut short names what is missing.
uint16_t Field16(const Bytes& b, size_t at, const char* name) {
  if (!InRange(b.size(), at, 2)) throw Error(std::string(name) + " at " + Hex(at) + " lies past the end of the " + std::to_string(b.size()) + "-byte file");
  return U16At(b, at);
}
uint32_t Field32(const Bytes& b, size_t at, const char* name) {
  if (!InRange(b.size(), at, 4)) throw Error(std::string(name) + " at " + Hex(at) + " lies past the end of the " + std::to_string(b.size()) + "-byte file");
  return U32At(b, at);
}
uint64_t Field64(const Bytes& b, size_t at, const char* name) {
  if (!InRange(b.size(), at, 8)) throw Error(std::string(name) + " at " + Hex(at) + " lies past the end of the " + std::to_string(b.size()) + "-byte file");
  return U64At(b, at);
}

// Needs h.sectionTable and h.shift set beforehand: the first locates the headers, the second turns
// each section's PE offset into an offset in this file.
void ReadSections(const Bytes& b, Headers& h, size_t count) {
  if (!InRange(b.size(), h.sectionTable, 40 * count))
    throw Error("the section table at " + Hex(h.sectionTable) + " (" + std::to_string(count) + " headers of 40 bytes) lies past the end of the " +
                std::to_string(b.size()) + "-byte file");
  for (size_t i = 0; i < count; i++) {
    size_t at = h.sectionTable + 40 * i;
    SectionHeader s;
    // An eight-character name fills its field with no terminator, so the length is capped at 8.
    s.name.assign((const char*)b.data() + at, strnlen((const char*)b.data() + at, 8));
    s.virtualSize = U32At(b, at + 8);
    s.virtualAddress = U32At(b, at + 12);
    s.sizeOfRawData = U32At(b, at + 16);
    s.pointerToRawData = U32At(b, at + 20);
    // Signed, because a TE shift is usually negative and a bad pointer can land before the file;
    // that case is refused before the cast to size_t. A section without raw data skips the check,
    // as its pointer is not used.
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
  // This one check covers every fixed-offset read below, the last of which ends at byte 40.
  if (b.size() < 40) throw Error("TE header of 40 bytes cut short: the file has " + std::to_string(b.size()));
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
  // Section headers keep the PE's file offsets although the headers in front were cut. With 0x200
  // bytes stripped the shift is 40 - 512 = -472, so data at PE offset 0x400 is found at 0x228.
  h.shift = 40 - (int64_t)h.stripped;
  ReadSections(b, h, b[4]);
  return h;
}

// `dirs` is the offset of the first directory, and the count sits in the four bytes before it. A
// directory is read only if the count includes it and it ends before the section table; otherwise
// its fields stay 0, which means absent. An optional header of 160 bytes in PE32+ has room for
// entry 5 (relocations) but not for entry 6 (debug), whatever the count says.
void ReadDirectories(const Bytes& b, Headers& h, size_t dirs) {
  h.dirCount = Field32(b, dirs - 4, "NumberOfRvaAndSizes");
  if (h.dirCount > 5 && dirs + 6 * 8 <= h.sectionTable) {
    h.relocRva = Field32(b, dirs + 5 * 8, "the relocation directory");
    h.relocSize = Field32(b, dirs + 5 * 8 + 4, "the relocation directory's size");
  }
  if (h.dirCount > 6 && dirs + 7 * 8 <= h.sectionTable) {
    h.debugRva = Field32(b, dirs + 6 * 8, "the debug directory");
    h.debugSize = Field32(b, dirs + 6 * 8 + 4, "the debug directory's size");
  }
}

void ReadOptionalHeader(const Bytes& b, Headers& h) {
  h.entry = Field32(b, h.optional + 16, "AddressOfEntryPoint");
  h.baseOfCode = Field32(b, h.optional + 20, "BaseOfCode");
  // PE32 has a 4-byte BaseOfData at 24, which pushes its 4-byte ImageBase to 28; PE32+ drops that
  // field and widens ImageBase to 8 bytes. Both forms agree again from offset 32 on, so h.plus
  // matters only here.
  h.imageBaseAt = h.optional + (h.plus ? 24 : 28);
  h.imageBase = h.plus ? Field64(b, h.imageBaseAt, "ImageBase") : Field32(b, h.imageBaseAt, "ImageBase");
  h.sectionAlignment = Field32(b, h.optional + 32, "SectionAlignment");
  h.fileAlignment = Field32(b, h.optional + 36, "FileAlignment");
  h.sizeOfImage = Field32(b, h.optional + 56, "SizeOfImage");
  h.sizeOfHeaders = Field32(b, h.optional + 60, "SizeOfHeaders");
  h.subsystem = Field16(b, h.optional + 68, "Subsystem");
}

Headers ParsePe(const Bytes& b, size_t at) {
  Headers h;
  h.peHeader = at;
  if (Field32(b, at, "the PE signature") != EFI_IMAGE_NT_SIGNATURE) throw Error("no PE signature at " + Hex(at));
  h.machine = Field16(b, at + 4, "Machine");
  uint16_t count = Field16(b, at + 6, "NumberOfSections");
  uint16_t optSize = Field16(b, at + 20, "SizeOfOptionalHeader");
  h.characteristics = Field16(b, at + 22, "Characteristics");
  h.optional = at + 24;
  h.sectionTable = h.optional + optSize;
  uint16_t magic = Field16(b, h.optional, "the optional header's Magic");
  if (magic == EFI_IMAGE_NT_OPTIONAL_HDR32_MAGIC) h.plus = false;
  else if (magic == EFI_IMAGE_NT_OPTIONAL_HDR64_MAGIC) h.plus = true;
  else throw Error("unknown optional-header magic " + Hex(magic, 4));
  // The firmware's loader takes the optional header's form from an IA32, X64 or IA64 machine
  // and from Magic only for other machines; an image whose two disagree would be read one
  // way here and another way at boot.
  const bool machinePlus = h.machine == IMAGE_FILE_MACHINE_X64 || h.machine == IMAGE_FILE_MACHINE_IA64;
  if ((h.machine == IMAGE_FILE_MACHINE_I386 || machinePlus) && machinePlus != h.plus)
    throw Error("Machine " + Hex(h.machine, 4) + " takes the " + (machinePlus ? "PE32+" : "PE32") +
                " optional header, but its Magic is " + Hex(magic, 4));
  size_t minimum = h.plus ? 112 : 96;
  if (optSize < minimum) throw Error("optional header of " + std::to_string(optSize) + " bytes is too short");
  if (h.sectionTable > b.size())
    throw Error("SizeOfOptionalHeader " + Hex(optSize) + " puts the section table at " + Hex(h.sectionTable) +
                ", past the end of the " + std::to_string(b.size()) + "-byte file");
  ReadOptionalHeader(b, h);
  ReadDirectories(b, h, h.optional + minimum);
  ReadSections(b, h, count);
  return h;
}

}  // namespace

// Without a DOS or TE signature the PE signature is expected at offset 0, so unrelated data ends
// in ParsePe's "no PE signature" error.
Headers Parse(const Bytes& b) {
  uint16_t sig = Field16(b, 0, "the image signature");
  if (sig == EFI_TE_IMAGE_HEADER_SIGNATURE) return ParseTe(b);
  if (sig == EFI_IMAGE_DOS_SIGNATURE) {
    return ParsePe(b, Field32(b, 0x3C, "the DOS header's e_lfanew"));
  }
  return ParsePe(b, 0);
}

size_t RvaToFile(const Bytes& b, const Headers& h, uint64_t rva, size_t len) {
  for (const auto& s : h.sections) {
    // Measured against raw size, not virtual size: a section's zero-filled tail has no bytes in
    // the file and is not found, nor are RVAs in the headers.
    if (rva < s.virtualAddress || rva - s.virtualAddress >= s.sizeOfRawData) continue;
    // The range must end in the section where it starts. With RVA 0x1000 and 0x200 raw bytes, 8
    // bytes at 0x11FC would reach 0x204 into the section, so the search stops and the error is
    // thrown.
    if (rva - s.virtualAddress + len > s.sizeOfRawData) break;
    int64_t at = (int64_t)s.pointerToRawData + (int64_t)(rva - s.virtualAddress) + h.shift;
    if (at < 0 || !InRange(b.size(), (size_t)at, len)) break;
    return (size_t)at;
  }
  throw Error("RVA " + Hex(rva) + " (" + std::to_string(len) + " bytes) is not in the file's section data");
}

}  // namespace fwimage::pe
