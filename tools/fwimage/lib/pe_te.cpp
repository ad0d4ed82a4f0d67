// PE32/PE32+ to TE: the TE header takes the place of every header before the section table.
// A TE image carries no SizeOfImage and no SizeOfHeaders: the loader takes the image's end
// from its relocation (or later debug) directory and its headers' end from BaseOfCode, so
// the image is laid out for that, and every TE written is loaded with the firmware's loader
// and compared with the PE it came from. Sections that lie past where the TE image would end
// are kept by moving the relocations behind them.
#include <algorithm>

#include "tools/fwimage/lib/pe_headers.h"
#include "tools/fwimage/lib/pe_image.h"
#include "tools/fwimage/lib/pe_load_check.h"

namespace fwimage {

using pe::Headers;

namespace {

constexpr uint64_t kMaxFlatImage = kMaxImageSize;

void CheckConvertible(const Headers& h) {
  if (h.te) throw Error("te: the image is already TE");
  if (h.sectionTable > 0xFFFF) throw Error("te: headers of " + std::to_string(h.sectionTable) + " bytes do not fit TE's StrippedSize");
  if (h.sectionTable < 40) throw Error("te: headers shorter than the TE header");
  if (h.sections.size() > 0xFF) throw Error("te: more than 255 sections");
  if (h.subsystem > 0xFF) throw Error("te: subsystem " + std::to_string(h.subsystem) + " does not fit TE's byte");
  if (!h.relocSize) throw Error("te: the image has no relocation directory, where a TE image's size is taken from");
  for (const auto& s : h.sections)
    if (s.sizeOfRawData && s.pointerToRawData < h.sectionTable + 40 * h.sections.size())
      throw Error("te: section '" + s.name + "' has data inside the headers");
}

// What the loader's LoadImageSections reads of a section: VirtualSize bytes (or the raw data
// when VirtualSize is 0), and at least one byte at its RVA.
uint64_t LoadedExtent(const pe::SectionHeader& s) {
  uint32_t extent = s.virtualSize ? s.virtualSize : s.sizeOfRawData;
  return extent ? extent : 1;
}

// The PE must be one the firmware's loader takes as it is: te lays the image out again, and
// the new layout must not hide what is wrong with the original. The header checks name the
// field; the loader itself then has the last word on a PE it can load anywhere.
void CheckLoadable(const Bytes& image, const Headers& h) {
  if (h.sizeOfImage == 0) throw Error("te: SizeOfImage is 0");
  if (h.sizeOfImage > kMaxImageSize)
    throw Error("te: SizeOfImage " + Hex(h.sizeOfImage) + " is above " + Hex(kMaxImageSize) +
                " (16 MiB), the largest flash this tool builds");
  size_t tableEnd = h.sectionTable + 40 * h.sections.size();
  if (h.sizeOfHeaders < tableEnd || h.sizeOfHeaders > h.sizeOfImage || h.sizeOfHeaders > image.size())
    throw Error("te: SizeOfHeaders " + Hex(h.sizeOfHeaders) + " does not hold the headers (" + Hex(tableEnd) +
                " bytes) inside SizeOfImage " + Hex(h.sizeOfImage) + " and the " + std::to_string(image.size()) + "-byte file");
  for (const auto& s : h.sections)
    if ((uint64_t)s.virtualAddress + LoadedExtent(s) > h.sizeOfImage)
      throw Error("te: section '" + s.name + "' [" + Hex(s.virtualAddress) + ", +" + Hex(LoadedExtent(s)) +
                  ") lies outside SizeOfImage " + Hex(h.sizeOfImage));
  if (h.characteristics & EFI_IMAGE_FILE_RELOCS_STRIPPED) return;  // loads only at its linked base
  LoadedImage loaded;
  std::string why = LoadWithFirmwareLoader(image, (h.imageBase + 0x10000) & (h.plus ? ~0ull : 0xFFFFFFFFull), &loaded);
  if (!why.empty()) throw Error("te: the PE image does not load: " + why);
}

// The loader reads every block that starts inside a PE relocation directory whole, even one
// that runs past the directory's Size. A TE directory is read to its full Size and the TE
// image ends there, so the directory is widened to the end of the last such block: the TE
// then carries and applies exactly the blocks the PE does.
Bytes WithWholeRelocationBlocks(const Bytes& image, const Headers& h) {
  if (!h.relocSize) return image;
  uint64_t end = (uint64_t)h.relocRva + h.relocSize, extent = end;
  for (uint64_t rva = h.relocRva; rva < end - 1;) {
    uint32_t size = U32At(image, pe::RvaToFile(image, h, rva, 8) + 4);
    if (size < 8) break;  // the load checks refuse it with the loader's reason
    extent = std::max<uint64_t>(extent, rva + size);
    rva += size;
  }
  if (extent == end) return image;
  try {
    pe::RvaToFile(image, h, h.relocRva, (size_t)(extent - h.relocRva));
  } catch (const Error&) {
    throw Error("te: the relocation block ending at RVA " + Hex(extent) + " runs past the data of the section holding it");
  }
  Bytes out = image;
  PutU32(out, h.optional + (h.plus ? 112 : 96) + 5 * 8 + 4, (uint32_t)(extent - h.relocRva));
  return out;
}

bool Flat(const Headers& h) {
  for (const auto& s : h.sections)
    if (s.sizeOfRawData && s.pointerToRawData != s.virtualAddress) return false;
  return true;
}

// Debug entries name their data by file offset too; unmapped data cannot be moved along.
void MoveDebugEntries(Bytes& b, const Headers& h) {
  if (!h.debugSize) return;
  size_t at = pe::RvaToFile(b, h, h.debugRva, h.debugSize);
  for (size_t e = at; e + 28 <= at + h.debugSize; e += 28) {
    uint32_t rva = U32At(b, e + 20), file = U32At(b, e + 24);
    if (!rva && file) throw Error("te: debug data at file offset " + Hex(file) + " lies outside every section and cannot be laid out again");
    if (rva) PutU32(b, e + 24, rva);
  }
}

// Section data at file offsets equal to their RVAs (FileAlignment = SectionAlignment): the
// TE headers then end where the loader looks (BaseOfCode), and the image can run in place.
Bytes LayOutFlat(const Bytes& image, const Headers& h) {
  std::vector<pe::SectionHeader> sorted = h.sections;
  std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.virtualAddress < b.virtualAddress; });
  size_t headersEnd = h.sectionTable + 40 * h.sections.size();
  size_t headers = std::min(image.size(), std::max((size_t)h.sizeOfHeaders, headersEnd));
  Bytes out(image.begin(), image.begin() + (std::ptrdiff_t)headers);
  for (size_t i = 0; i < h.sections.size(); i++) {
    const pe::SectionHeader& s = h.sections[i];
    uint32_t raw = s.sizeOfRawData;
    for (const auto& next : sorted)
      if (next.virtualAddress > s.virtualAddress) raw = std::min(raw, next.virtualAddress - s.virtualAddress);
    if (raw && s.virtualAddress < headersEnd) throw Error("te: section '" + s.name + "' lies inside the headers");
    if (raw && (uint64_t)s.virtualAddress + raw > kMaxFlatImage)
      throw Error("te: section '" + s.name + "' at RVA " + Hex(s.virtualAddress) + " is too far out to lay the image out flat");
    if (raw && out.size() < (size_t)s.virtualAddress + raw) out.resize((size_t)s.virtualAddress + raw, 0);
    if (raw) std::copy_n(image.begin() + s.pointerToRawData, raw, out.begin() + s.virtualAddress);
    PutU32(out, h.sectionTable + 40 * i + 16, raw);
    PutU32(out, h.sectionTable + 40 * i + 20, raw ? s.virtualAddress : 0);
  }
  PutU32(out, h.optional + 36, h.sectionAlignment);  // FileAlignment
  Headers flat = pe::Parse(out);
  MoveDebugEntries(out, flat);
  return out;
}

// The end of the TE image: whichever directory starts later ends it.
uint64_t TeEnd(const Headers& h) {
  return h.debugRva > h.relocRva ? (uint64_t)h.debugRva + h.debugSize : (uint64_t)h.relocRva + h.relocSize;
}

// A section that starts past where the TE image would end keeps its place when the
// relocations move behind everything, into a section of their own (the old one stays).
bool SectionsPastTheEnd(const Headers& h) {
  for (const auto& s : h.sections)
    if (s.virtualAddress > TeEnd(h) + h.sectionTable - 40) return true;
  return false;
}

Bytes MoveRelocationsLast(const Bytes& image, const Headers& h) {
  size_t table = h.sectionTable + 40 * h.sections.size();
  uint64_t end = 0, first = UINT64_MAX;
  for (const auto& s : h.sections) {
    end = std::max<uint64_t>(end, (uint64_t)s.virtualAddress + std::max(s.virtualSize, s.sizeOfRawData));
    if (s.sizeOfRawData) first = std::min<uint64_t>(first, s.pointerToRawData);
  }
  if (h.sections.size() >= 0xFF || table + 40 > first || table + 40 > image.size())
    throw Error("te: sections lie past the relocation directory, where a TE image ends, and the headers have no room "
                "for a section that would move the relocations behind them; link the image with .reloc as its last section");
  uint32_t align = h.sectionAlignment ? h.sectionAlignment : 1;
  uint64_t rva = (end + align - 1) / align * align;
  if (rva + h.relocSize > kMaxFlatImage) throw Error("te: the image is too large to move its relocations behind it");
  Bytes blocks = Slice(image, pe::RvaToFile(image, h, h.relocRva, h.relocSize), h.relocSize);
  Bytes out = image;
  out.resize((size_t)rva, 0);
  Append(out, blocks);
  Bytes header(40, 0);
  const char name[] = ".reloc";
  std::copy(name, name + 6, header.begin());
  PutU32(header, 8, h.relocSize), PutU32(header, 12, (uint32_t)rva), PutU32(header, 16, h.relocSize);
  PutU32(header, 20, (uint32_t)rva), PutU32(header, 36, 0x42000040);  // initialized, discardable, readable
  std::copy(header.begin(), header.end(), out.begin() + (std::ptrdiff_t)table);
  PutU16(out, h.peHeader + 6, (uint16_t)(h.sections.size() + 1));
  PutU32(out, h.optional + (h.plus ? 112 : 96) + 5 * 8, (uint32_t)rva);
  PutU32(out, h.optional + 56, (uint32_t)((rva + h.relocSize + align - 1) / align * align));  // SizeOfImage
  return out;
}

// The TE image ends with whichever directory starts later; the section holding the
// relocations may run past that with bytes nothing reads, any other section may not.
void FitSections(Bytes& te, const Headers& h) {
  bool debugLast = h.debugRva > h.relocRva;
  uint64_t end = TeEnd(h);
  uint64_t shift = h.sectionTable - 40;  // the loaded TE image starts this far into the PE's RVAs
  for (size_t i = 0; i < h.sections.size(); i++) {
    const pe::SectionHeader& s = h.sections[i];
    uint64_t extent = std::max(s.virtualSize, s.sizeOfRawData);
    if (s.virtualAddress + extent <= end + shift) continue;
    bool holdsRelocations = h.relocRva >= s.virtualAddress && h.relocRva < s.virtualAddress + extent;
    if (!holdsRelocations || debugLast || end + shift < s.virtualAddress)
      throw Error("te: section '" + s.name + "' ends at RVA " + Hex(s.virtualAddress + extent) + ", past the " +
                  (debugLast ? "debug" : "relocation") + " directory's end at " + Hex(end) +
                  ", where a TE image ends; link the image with .reloc as its last section");
    uint32_t size = (uint32_t)(end + shift - s.virtualAddress);
    PutU32(te, 40 + 40 * i + 8, size);
    if (s.sizeOfRawData > size) PutU32(te, 40 + 40 * i + 16, size);
  }
}

Bytes TeOf(const Bytes& image, const Headers& h, bool fit) {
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
  te.insert(te.end(), image.begin() + (std::ptrdiff_t)h.sectionTable, image.end());
  if (fit) FitSections(te, h);
  return te;
}

// The TE and the PE, loaded and relocated for the same addresses, must hold the same
// section bytes and the same entry point.
void Verify(const Bytes& pe, const Bytes& te, const Headers& h) {
  uint64_t base = h.imageBase + 0x10000;
  if (!h.plus) base &= 0xFFFFFFFF;
  uint64_t shift = h.sectionTable - 40;
  LoadedImage fromTe, fromPe;
  std::string why = LoadWithFirmwareLoader(te, base + shift, &fromTe);
  if (!why.empty()) throw Error("te: the TE image would not load: " + why);
  if (h.characteristics & EFI_IMAGE_FILE_RELOCS_STRIPPED) return;  // the PE loads only at its linked base
  why = LoadWithFirmwareLoader(pe, base, &fromPe);
  if (!why.empty()) throw Error("te: the PE image does not load itself: " + why);
  if (fromTe.entry != fromPe.entry) throw Error("te: the TE image's entry point differs from the PE's");
  for (size_t i = 0; i < h.sections.size(); i++) {
    const pe::SectionHeader& s = h.sections[i];
    uint32_t teSize = U32At(te, 40 + 40 * i + 8) ? U32At(te, 40 + 40 * i + 8) : U32At(te, 40 + 40 * i + 16);
    size_t n = std::min<size_t>(teSize, fromPe.memory.size() - std::min<size_t>(s.virtualAddress, fromPe.memory.size()));
    if (s.virtualAddress < shift || s.virtualAddress - shift + n > fromTe.memory.size())
      throw Error("te: section '" + s.name + "' is not in the loaded TE image");
    if (!std::equal(fromPe.memory.begin() + s.virtualAddress, fromPe.memory.begin() + s.virtualAddress + n,
                    fromTe.memory.begin() + (s.virtualAddress - shift)))
      throw Error("te: section '" + s.name + "' loads differently from the TE image");
  }
}

}  // namespace

Bytes ConvertToTeUnchecked(const Bytes& image) {
  Headers h = pe::Parse(image);
  CheckConvertible(h);
  return TeOf(image, h, false);
}

Bytes ConvertToTe(const Bytes& image) {
  Headers h = pe::Parse(image);
  CheckConvertible(h);
  CheckLoadable(image, h);
  Bytes input = WithWholeRelocationBlocks(image, h);
  h = pe::Parse(input);
  Bytes pe = Flat(h) ? input : LayOutFlat(input, h);
  Headers flat = pe::Parse(pe);
  if (SectionsPastTheEnd(flat)) {
    pe = MoveRelocationsLast(pe, flat);
    flat = pe::Parse(pe);
  }
  Bytes te = TeOf(pe, flat, true);
  Verify(pe, te, flat);
  return te;
}

}  // namespace fwimage
