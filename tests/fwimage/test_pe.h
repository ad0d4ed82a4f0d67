// A minimal PE32 / PE32+ image made in memory, with base relocations, for the TE and rebase
// tests. Layout: headers 0x200 bytes, .text at RVA 0x200 (0x40 bytes) holding absolute
// addresses at +0x04 (32-bit) and +0x10 (64-bit, PE32+ only), .reloc at RVA 0x240.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/fwimage/lib/bytes.h"

namespace testpe {

struct Options {
  bool plus = false;             // PE32+ (X64)
  bool dosStub = true;           // "MZ" header with e_lfanew
  uint64_t imageBase = 0x10000;
  uint16_t extraRelocType = 0;   // when non-zero, one more relocation entry of that type
  uint32_t textFileOffset = 0x200;  // != 0x200: the section's file offset differs from its RVA
  bool relocsStripped = false;
  // Layouts real linkers produce that TE handles badly:
  uint32_t sectionAlignment = 0x20;   // with textRva/relocRva above the file offsets: FileAlignment < SectionAlignment
  uint32_t textRva = 0x200, relocRva = 0x240;
  uint32_t relocVirtualSize = 0x20;   // above the directory's 12 bytes
  bool dataAfterReloc = false;        // a .data section 1 KiB after .reloc
  uint32_t relocDirSize = 12;         // the directory's Size; the block stays 12 bytes
  uint32_t sizeOfImage = 0;           // non-zero: stored instead of the computed value
  uint32_t sizeOfHeaders = 0x200;
  uint16_t extraOptional = 0;         // bytes added to SizeOfOptionalHeader (moves the section table)
};

constexpr uint32_t kText = 0x200, kReloc = 0x240, kAbs32 = kText + 4, kAbs64 = kText + 0x10, kEntry = kText + 0x20;

inline fwimage::Bytes Make(const Options& o = {}) {
  using namespace fwimage;
  size_t pe = o.dosStub ? 0x40 : 0;
  size_t optSize = (o.plus ? 240 : 224) + o.extraOptional;
  size_t opt = pe + 24, sections = opt + optSize;
  uint32_t textAt = o.textFileOffset, relocAt = textAt + 0x40;
  uint32_t text = o.textRva, entry = text + 0x20;
  uint16_t count = o.dataAfterReloc ? 3 : 2;
  uint32_t imageEnd = o.dataAfterReloc ? o.relocRva + 0x420 : o.relocRva + std::max<uint32_t>(o.relocVirtualSize, 0x20);
  Bytes b(relocAt + 0x20 + (o.dataAfterReloc ? 0x20 : 0), 0);
  if (o.dosStub) PutU16(b, 0, 0x5A4D), PutU32(b, 0x3C, (uint32_t)pe);
  PutU32(b, pe, 0x00004550);
  PutU16(b, pe + 4, o.plus ? 0x8664 : 0x014C);
  PutU16(b, pe + 6, count);
  PutU16(b, pe + 20, (uint16_t)optSize);
  PutU16(b, pe + 22, (uint16_t)(0x0102 | (o.relocsStripped ? 1 : 0)));
  PutU16(b, opt, o.plus ? 0x20B : 0x10B);
  PutU32(b, opt + 16, entry);
  PutU32(b, opt + 20, text);
  if (o.plus) PutU64(b, opt + 24, o.imageBase);
  else PutU32(b, opt + 28, (uint32_t)o.imageBase);
  PutU32(b, opt + 32, o.sectionAlignment);
  PutU32(b, opt + 36, 0x20);
  PutU32(b, opt + 56, o.sizeOfImage ? o.sizeOfImage : (imageEnd + o.sectionAlignment - 1) / o.sectionAlignment * o.sectionAlignment);
  PutU32(b, opt + 60, o.sizeOfHeaders);
  PutU16(b, opt + 68, 11);
  size_t dirs = opt + (o.plus ? 112 : 96);
  PutU32(b, dirs - 4, 16);
  uint32_t relocSize = 12;  // block header + two entries
  PutU32(b, dirs + 5 * 8, o.relocRva);
  PutU32(b, dirs + 5 * 8 + 4, o.relocDirSize);
  auto section = [&](size_t at, const char* name, uint32_t rva, uint32_t size, uint32_t file, uint32_t flags,
                     uint32_t virtualSize) {
    for (int i = 0; name[i] && i < 8; i++) b[at + i] = (uint8_t)name[i];
    PutU32(b, at + 8, virtualSize);
    PutU32(b, at + 12, rva);
    PutU32(b, at + 16, size);
    PutU32(b, at + 20, file);
    PutU32(b, at + 36, flags);
  };
  section(sections, ".text", text, 0x40, textAt, 0x60000020, 0x40);
  section(sections + 40, ".reloc", o.relocRva, 0x20, relocAt, 0x42000040, o.relocVirtualSize);
  if (o.dataAfterReloc) section(sections + 80, ".data", o.relocRva + 0x400, 0x20, relocAt + 0x20, 0xC0000040, 0x20);
  PutU32(b, textAt + 4, (uint32_t)o.imageBase + entry);
  if (o.plus) PutU64(b, textAt + 0x10, o.imageBase + entry);
  b[textAt + 0x20] = 0xC3;  // ret
  // One block for the .text page: HIGHLOW at +4, then DIR64 at +0x10 (PE32+) or padding.
  PutU32(b, relocAt, text);
  PutU32(b, relocAt + 4, relocSize);
  PutU16(b, relocAt + 8, (uint16_t)(3 << 12 | 0x004));
  uint16_t second = o.extraRelocType ? (uint16_t)(o.extraRelocType << 12 | 0x008)
                                     : o.plus ? (uint16_t)(10 << 12 | 0x010) : 0;
  PutU16(b, relocAt + 10, second);
  return b;
}

}  // namespace testpe
