// Build-time rebasing of images that run in place: base relocations applied in the file,
// which for such an image is laid out as it runs.
#include <algorithm>

#include "tools/fwimage/lib/pe_headers.h"
#include "tools/fwimage/lib/pe_image.h"

namespace fwimage {

using pe::Headers;
using pe::RvaToFile;

namespace {

// In place, the file is the image: each section's data must lie at its RVA, and no section
// may reach into another (a loader would zero or overwrite what the file holds there).
void CheckRunsInPlace(const Headers& h) {
  std::vector<std::pair<uint64_t, const pe::SectionHeader*>> spans;
  for (const auto& s : h.sections) {
    if (s.sizeOfRawData && s.pointerToRawData != s.virtualAddress)
      throw Error("section '" + s.name + "' at RVA " + Hex(s.virtualAddress) + " lies at file offset " +
                  Hex(s.pointerToRawData) + ": an image whose RVAs differ from its file offsets cannot run in place");
    if (s.virtualSize || s.sizeOfRawData) spans.push_back({s.virtualAddress, &s});
  }
  std::sort(spans.begin(), spans.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (size_t i = 1; i < spans.size(); i++) {
    const pe::SectionHeader& a = *spans[i - 1].second;
    if ((uint64_t)a.virtualAddress + std::max(a.virtualSize, a.sizeOfRawData) > spans[i].first)
      throw Error("sections '" + a.name + "' and '" + spans[i].second->name + "' overlap");
  }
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

// Blocks are read as the firmware's loader reads them, so that the two agree on every image:
// a block starts while it starts inside the directory (a PE directory's last byte starts
// none), and it may run past the directory as long as it stays in the image.
void ApplyRelocations(Bytes& b, const Headers& h, uint64_t adjust) {
  if (!h.relocSize) return;
  RvaToFile(b, h, h.relocRva, h.relocSize);
  uint64_t end = (uint64_t)h.relocRva + h.relocSize - (h.te ? 0 : 1);
  for (uint64_t rva = h.relocRva; rva < end;) {
    size_t at = RvaToFile(b, h, rva, 8);
    uint32_t page = U32At(b, at), size = U32At(b, at + 4);
    if (size < 8) throw Error("relocation block at RVA " + Hex(rva) + " has a bad size " + std::to_string(size));
    RvaToFile(b, h, rva, size);
    for (size_t e = at + 8; e + 2 <= at + size; e += 2) ApplyEntry(b, h, page, U16At(b, e), adjust);
    rva += size;
  }
}

}  // namespace

Bytes RebaseImage(const Bytes& image, uint64_t address) {
  Headers h = pe::Parse(image);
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
