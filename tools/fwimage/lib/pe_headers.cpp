// Parsing PE32, PE32+ and TE headers, each field read through a bounds check.
#include "tools/fwimage/lib/pe_headers.h"

#include <cstring>

#include "pi/pe.h"

namespace fwimage::pe {

namespace {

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

}  // namespace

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

}  // namespace fwimage::pe
