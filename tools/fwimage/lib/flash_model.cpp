// Reading a flash as one model: the tree inspect parses, then the layout table and the
// description found in it, the variable store located, and the areas between them.
#include "tools/fwimage/lib/flash_model.h"

#include <algorithm>

#include "nvram/store_format.h"
#include "pi/flash_layout.h"
#include "pi/section.h"

namespace fwimage {

namespace {

// The layout file of the highest volume that has one: the boot volume sits at the top.
const ParsedFile* LayoutFile(const ImageTree& t) {
  const ParsedFile* found = nullptr;
  for (const auto& v : t.volumes)
    for (const auto& f : v.files)
      if (f.live && GuidEqual(f.name, FLASH_LAYOUT_FILE_GUID)) found = &f;
  return found;
}

void ReadLayoutFile(const ParsedFile& f, FlashModel& m) {
  for (const auto& s : f.sections) {
    if (s.type != EFI_SECTION_FREEFORM_SUBTYPE_GUID || !s.guid) continue;
    if (GuidEqual(*s.guid, FLASH_LAYOUT_SECTION_GUID) && !m.tableFound) {
      m.tableFound = true;
      for (size_t at = 16; at + 24 <= s.body.size() && U32At(s.body, at + 12); at += 24)
        m.table.push_back({U64At(s.body, at), U32At(s.body, at + 8), U32At(s.body, at + 12), U32At(s.body, at + 20)});
    } else if (GuidEqual(*s.guid, kFlashDescriptionGuid)) {
      m.description = ParseFlashDescription(std::string(s.body.begin() + 16, s.body.end()));
    }
  }
}

// Every volume the table lists must be there, whole and undamaged: the firmware publishes
// what the table says.
void CrossCheck(const Bytes& image, FlashModel& m) {
  for (const auto& e : m.table) {
    std::string entry = "the flash layout table lists a volume at " + Hex(e.offset, 8) + " (address " + Hex(e.baseAddress, 8) +
                        ", " + Hex(e.size) + " bytes)";
    auto v = std::find_if(m.tree.volumes.begin(), m.tree.volumes.end(), [&](const ParsedVolume& p) { return p.offset == e.offset; });
    if ((uint64_t)e.offset + e.size > image.size()) m.tree.problems.push_back({e.offset, entry + " that runs past the image"});
    else if (v == m.tree.volumes.end()) m.tree.problems.push_back({e.offset, entry + "; there is no volume header there"});
    else if (v->length != e.size) m.tree.problems.push_back({e.offset, entry + "; the volume there has FvLength " + Hex(v->length)});
    else if (!v->checksumOk) m.tree.problems.push_back({e.offset, entry + "; its header is damaged"});
  }
}

bool Fits(const Bytes& image, uint64_t offset, const NvramGeometry& g) {
  try {
    CheckNvramGeometry(g);
  } catch (const Error&) {
    return false;
  }
  return offset <= image.size() && g.Size() <= image.size() - offset;
}

// A store holds its block map at its end: the signature, then one entry per block, each
// flags byte one of the map's values. Erase blocks of a foreign image are taken to be
// powers of two from 4 KiB and to lie on their size, which pins the block count for each
// signature (the map ends on a 4 KiB boundary); the largest block size whose store starts
// with a record or erased bytes wins. A bounded number of signatures is looked at, so that
// an image full of them costs no more than one that has a few.
bool OverlapsAVolume(const ImageTree& t, size_t start, size_t size) {
  for (const auto& v : t.volumes)
    if (start < v.offset + v.length && v.offset < start + size) return true;
  return false;
}

bool PlausibleStore(const Bytes& image, const ImageTree& t, size_t start, const NvramGeometry& g) {
  if (!Fits(image, start, g) || OverlapsAVolume(t, start, g.Size())) return false;
  uint32_t first = U32At(image, start);
  if (first != NVRAM_ERASED_HEADER && !nvram::HeaderValid(first)) return false;
  for (uint32_t i = 0; i < g.blockCount; i++) {
    uint8_t flags = image[start + g.EntryAt(i)];
    if (flags != 0xFF && flags > (BLOCK_NEXT_IS_GAP | BLOCK_IS_GAP)) return false;
  }
  return true;
}

std::optional<FlashStore> ByBlockMap(const Bytes& image, const ImageTree& t) {
  constexpr size_t kMaxSignatures = 1u << 16;
  size_t seen = 0;
  for (size_t p = 6; p + 2 <= image.size() && seen < kMaxSignatures; p += 8) {  // p + 2: a multiple of 8
    if (U16At(image, p) != NVRAM_BLOCK_MAP_SIGNATURE) continue;
    seen++;
    uint32_t count = (uint32_t)((0x1000 - (p + 2) % 0x1000) % 0x1000 / 8);
    size_t end = p + 2 + 8 * (size_t)count;
    if (count < 2 || count > 256 || end > image.size()) continue;
    for (uint32_t size = 1u << 24; size >= 0x1000; size >>= 1) {
      if (end % size || (uint64_t)count * size > end) continue;
      NvramGeometry g{count, size};
      size_t start = end - (size_t)count * size;
      if (PlausibleStore(image, t, start, g)) return FlashStore{start, g, "its block map"};
    }
  }
  return std::nullopt;
}

// The description says where the builder put the store; an image without one may be the
// board's, with the store at its fixed address, or any other with a block map in force.
std::optional<FlashStore> FindStore(const Bytes& image, const FlashModel& m) {
  for (const auto& n : m.description.nvram) {
    NvramGeometry g{n.blocks, n.blockSize};
    if (Fits(image, n.offset, g)) return FlashStore{(size_t)n.offset, g, "the flash description"};
  }
  if (!m.description.nvram.empty() || !m.description.volumes.empty()) return std::nullopt;
  NvramGeometry board{NVRAM_BLOCK_COUNT, NVRAM_BLOCK_SIZE};
  uint64_t size = image.size();
  if (size <= (1ull << 32) && m.base <= NVRAM_STORE_BASE && Fits(image, NVRAM_STORE_BASE - m.base, board))
    return FlashStore{(size_t)(NVRAM_STORE_BASE - m.base), board, "the board's address"};
  return ByBlockMap(image, m.tree);
}

bool AllOf(const Bytes& b, size_t from, size_t to, uint8_t v) {
  return std::all_of(b.begin() + (std::ptrdiff_t)from, b.begin() + (std::ptrdiff_t)to, [v](uint8_t x) { return x == v; });
}

void Areas(const Bytes& image, FlashModel& m) {
  std::vector<FlashArea> covered;
  for (size_t i = 0; i < m.tree.volumes.size(); i++) {
    const ParsedVolume& v = m.tree.volumes[i];
    size_t end = v.length <= image.size() - v.offset ? v.offset + (size_t)v.length : image.size();
    covered.push_back({FlashArea::kVolume, v.offset, end - v.offset, i});
  }
  if (m.store) covered.push_back({FlashArea::kNvram, m.store->offset, m.store->geometry.Size(), 0});
  std::sort(covered.begin(), covered.end(), [](const FlashArea& a, const FlashArea& b) { return a.offset < b.offset; });
  m.tree.uncovered.clear();
  size_t at = 0;
  auto gap = [&](size_t to) {
    if (to <= at) return;
    bool erased = AllOf(image, at, to, 0xFF) || AllOf(image, at, to, 0x00);
    m.areas.push_back({erased ? FlashArea::kErased : FlashArea::kData, at, to - at, 0});
    m.tree.uncovered.push_back({at, to - at, erased});
  };
  for (const auto& c : covered) {
    if (c.offset < at) continue;  // a store inside a volume's span is shown by the volume
    gap(c.offset);
    m.areas.push_back(c);
    at = c.offset + c.size;
  }
  gap(image.size());
}

}  // namespace

FlashModel ReadFlash(const Bytes& image, const InspectOptions& options) {
  FlashModel m;
  m.tree = ParseImage(image, options);
  uint64_t size = image.size();
  m.base = size <= (1ull << 32) ? (1ull << 32) - size : 0;
  if (const ParsedFile* f = LayoutFile(m.tree)) ReadLayoutFile(*f, m);
  CrossCheck(image, m);
  m.store = FindStore(image, m);
  Areas(image, m);
  return m;
}

FileLabels LabelsOf(const FlashModel& m) {
  FileLabels out;
  for (const auto& f : m.description.files) out[FormatGuid(f.name)] = f.label;
  return out;
}

std::string VolumeName(const FlashModel& m, const ParsedVolume& v, const GuidNames& names) {
  if (auto n = DescribedVolumeName(m.description, v.offset, v.fvName)) return *n;
  return v.fvName ? GuidText(*v.fvName, names) : "volume";
}

}  // namespace fwimage
