// The headers of a PE32, PE32+ or TE image as the image tools read them: one parse that
// the summary, the TE conversion and the rebasing share.
#pragma once

#include <string>
#include <vector>

#include "tools/fwimage/lib/bytes.h"

namespace fwimage::pe {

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
  uint32_t entry = 0, baseOfCode = 0, sizeOfImage = 0, sizeOfHeaders = 0, sectionAlignment = 0, fileAlignment = 0;
  uint64_t imageBase = 0;
  size_t imageBaseAt = 0;  // file offset of the ImageBase field
  uint32_t dirCount = 0;
  uint32_t relocRva = 0, relocSize = 0, debugRva = 0, debugSize = 0;
  std::vector<SectionHeader> sections;
  // File offset of PE offset y in this file: y + shift (TE: 40 - StrippedSize).
  int64_t shift = 0;
};

// Throws Error when the bytes are not a well-formed image; never reads past them.
Headers Parse(const Bytes& b);
// File offset of [rva, rva + len) in this file, through the section table; throws Error
// when those bytes are not all in one section's file data.
size_t RvaToFile(const Bytes& b, const Headers& h, uint64_t rva, size_t len);

}  // namespace fwimage::pe
