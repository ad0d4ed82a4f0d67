// Printing an image's headers as the firmware's loader reads them; every directory is read
// through the section table, bounded by the file.
#include "tools/fwimage/lib/inspect_image.h"

#include <map>

#include "tools/fwimage/lib/pe_headers.h"
#include "tools/fwimage/lib/pe_image.h"

namespace fwimage {

namespace {

using pe::Headers;

std::string HeaderLines(const Headers& h) {
  std::string out = std::string(h.te ? "TE" : h.plus ? "PE32+" : "PE32") + " image, machine " + MachineName(h.machine) +
                    ", subsystem " + std::to_string(h.subsystem) + "\n";
  out += "  image base " + Hex(h.imageBase) + ", entry RVA " + Hex(h.entry) + " (address " + Hex(h.imageBase + h.entry) + ")\n";
  if (h.te) {
    out += "  stripped size " + Hex(h.stripped) + ": the TE header lies at " + Hex(h.imageBase + h.stripped - 40) +
           " when the image runs at its base; base of code " + Hex(h.baseOfCode) + "\n";
  } else {
    out += "  size of image " + Hex(h.sizeOfImage) + ", size of headers " + Hex(h.sizeOfHeaders) + ", section alignment " +
           Hex(h.sectionAlignment) + ", file alignment " + Hex(h.fileAlignment) + ", characteristics " +
           Hex(h.characteristics, 4) + (h.characteristics & 1 ? " (relocations stripped)" : "") + "\n";
  }
  out += "  relocation directory RVA " + Hex(h.relocRva) + " size " + Hex(h.relocSize) + ", debug directory RVA " +
         Hex(h.debugRva) + " size " + Hex(h.debugSize) + "\n";
  return out;
}

std::string SectionLines(const Headers& h) {
  std::string out;
  for (const auto& s : h.sections)
    out += "  section '" + s.name + "' RVA " + Hex(s.virtualAddress) + " virtual size " + Hex(s.virtualSize) + " file offset " +
           Hex(s.pointerToRawData) + " raw size " + Hex(s.sizeOfRawData) + "\n";
  return out;
}

// Blocks as the loader walks them: a PE directory's last byte starts none.
std::string RelocationLines(const Bytes& b, const Headers& h, std::string& problems) {
  if (!h.relocSize) return "  no relocations\n";
  std::string out;
  uint64_t end = (uint64_t)h.relocRva + h.relocSize - (h.te ? 0 : 1);
  size_t blocks = 0;
  std::map<unsigned, size_t> types;
  try {
    for (uint64_t rva = h.relocRva; rva < end;) {
      size_t at = pe::RvaToFile(b, h, rva, 8);
      uint32_t page = U32At(b, at), size = U32At(b, at + 4);
      if (size < 8) {
        problems += "  relocation block at RVA " + Hex(rva) + " has the size " + std::to_string(size) + "\n";
        break;
      }
      at = pe::RvaToFile(b, h, rva, size);
      for (size_t e = at + 8; e + 2 <= at + size; e += 2) types[U16At(b, e) >> 12]++;
      out += "    block page " + Hex(page) + ", " + std::to_string((size - 8) / 2) + " entries\n";
      blocks++;
      rva += size;
    }
  } catch (const Error& e) {
    problems += "  relocations: " + std::string(e.what()) + "\n";
  }
  std::string summary = "  relocations: " + std::to_string(blocks) + " blocks;";
  for (const auto& [type, n] : types) summary += " type " + std::to_string(type) + " x" + std::to_string(n);
  return summary + "\n" + out;
}

// The CodeView record names the image's debug file: NB10 names it 16 bytes on, RSDS 24.
std::string DebugName(const Bytes& b, const Headers& h, std::string& problems) {
  if (!h.debugSize) return "";
  try {
    size_t dir = pe::RvaToFile(b, h, h.debugRva, h.debugSize);
    for (size_t e = dir; e + 28 <= dir + h.debugSize; e += 28) {
      if (U32At(b, e + 12) != 2) continue;  // IMAGE_DEBUG_TYPE_CODEVIEW
      uint32_t size = U32At(b, e + 16), rva = U32At(b, e + 20);
      size_t at = pe::RvaToFile(b, h, rva, size);
      uint32_t sig = size >= 4 ? U32At(b, at) : 0;
      size_t name = sig == 0x3031424E ? 16 : sig == 0x53445352 ? 24 : 0;
      if (!name || name >= size) continue;
      std::string text;
      for (size_t i = at + name; i < at + size && b[i]; i++) text += (b[i] >= 0x20 && b[i] < 0x7F) ? (char)b[i] : '?';
      return "  debug name " + text + "\n";
    }
  } catch (const Error& e) {
    problems += "  debug directory: " + std::string(e.what()) + "\n";
  }
  return "";
}

}  // namespace

std::string FormatImage(const Bytes& image) {
  Headers h = pe::Parse(image);
  std::string problems;
  std::string out = HeaderLines(h) + SectionLines(h) + RelocationLines(image, h, problems) + DebugName(image, h, problems);
  if (!problems.empty()) out += "problems:\n" + problems;
  return out;
}

}  // namespace fwimage
