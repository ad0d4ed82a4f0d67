// What the flash map shows, taken from the flash model: its areas, the table's flags, the
// description's names, the store it found.
#include "tools/fwimage/lib/flash_map.h"

#include <algorithm>

#include "pi/firmware_file.h"
#include "pi/flash_layout.h"
#include "pi/section.h"
#include "tools/fwimage/lib/ffs.h"
#include "tools/fwimage/lib/flash_model.h"
#include "tools/fwimage/lib/inspect_nvram.h"

namespace fwimage {

namespace {

// Turns a flash image into the boxes that the map draws. MapRegions reads the image into one
// FlashModel and makes a region from each of its areas: volumes go through VolumeRegion, the
// variable store through StoreRegion, and gaps are filled in directly. VolumeRegion writes its own
// detail lines first, then VolumeParts adds the files and, through NestedParts, the volumes inside
// them. Areas arrive bottom to top, so the finished list is reversed at the end.
std::string Size(uint64_t n) {
  // A unit is used for exact multiples only, so nothing is rounded: 0x180000 is not a whole number
  // of MiB and becomes 1536 KiB, while 0x1234 stays hex.
  if (n >= (1u << 20) && n % (1u << 20) == 0) return std::to_string(n >> 20) + " MiB";
  if (n >= 1024 && n % 1024 == 0) return std::to_string(n >> 10) + " KiB";
  return Hex(n);
}

std::string Span(uint64_t base, size_t offset, size_t size) {
  return Hex(base + offset, 8) + " - " + Hex(base + offset + size - 1, 8) + ", " + Size(size);
}

std::string FlagNames(uint32_t flags) {
  static const std::pair<uint32_t, const char*> kFlags[] = {
      {FV_PUBLISH_PRE_MEMORY, "PUBLISH_PRE_MEMORY"}, {FV_PUBLISH_POST_MEMORY, "PUBLISH_POST_MEMORY"},
      {FV_PUBLISH_FOR_DXE, "PUBLISH_FOR_DXE"},       {FV_COPY_TO_MEMORY, "COPY_TO_MEMORY"},
      {FV_NO_RECOVERY_ON_ERROR, "NO_RECOVERY_ON_ERROR"}, {FV_PUBLISH_NESTED, "PUBLISH_NESTED"}};
  std::string out;
  // Bits without an entry in kFlags add nothing to the text.
  for (const auto& [bit, name] : kFlags)
    if (flags & bit) out += (out.empty() ? "" : " | ") + std::string(name);
  return out.empty() ? "flags: none" : "flags: " + out;
}

// Holds references, so the model and the names must outlive it; MapRegions keeps its model alive
// for the whole loop.
struct Drawn {
  const FlashModel& m;
  const GuidNames& names;
};

// Nested volumes: in place they are drawn where they lie, inside a compression section as
// the span of that section.
void NestedParts(const Drawn& d, const std::vector<ParsedSection>& sections, size_t compressed, std::vector<MapPart>& out) {
  for (const auto& s : sections) {
    size_t holder = compressed ? compressed : s.decoded ? 0 : s.offset;
    for (const auto& v : s.volumes) {
      std::string name = VolumeName(d.m, v, d.names);
      // Size 0 marks a volume whose offset counts in expanded data, not in flash; VolumeParts
      // replaces it with the span of the whole file.
      if (v.decoded) out.push_back({holder, 0, "nested", name + " (compressed)"});
      else out.push_back({v.offset, (size_t)v.length, "nested", name});
    }
    size_t inner = compressed ? compressed : (s.type == EFI_SECTION_COMPRESSION && !s.decoded ? s.offset : 0);
    NestedParts(d, s.children, inner, out);
  }
}

void VolumeParts(const Drawn& d, const ParsedVolume& v, MapRegion& r) {
  for (const auto& f : v.files) {
    // ParseFile sets live once the size is known to fit the volume, and not for deleted files. A
    // file with a bad header checksum is still live and gets drawn.
    if (!f.live) continue;
    bool pad = f.type == EFI_FV_FILETYPE_FFS_PAD;
    std::string ui = FileUiName(f), label = DescribedFileLabel(d.m.description, f.name);
    std::string name = !ui.empty() ? ui : !label.empty() ? label : GuidText(f.name, d.names);
    r.parts.push_back({f.offset, f.size, pad ? "pad" : "file", name});
    std::vector<MapPart> nested;
    NestedParts(d, f.sections, 0, nested);
    for (auto& n : nested) {
      if (!n.size) n.offset = f.offset, n.size = f.size;  // the compressed file's span
      r.parts.push_back(n);
    }
    if (!pad) r.details.push_back(Hex(d.m.base + f.offset, 8) + " " + name + " (" + FileTypeName(f.type) + ", " + Hex(f.size) + ")");
    for (const auto& n : nested) r.details.push_back("    holds volume " + n.name);
  }
}

MapRegion VolumeRegion(const Drawn& d, const ParsedVolume& v, size_t size) {
  MapRegion r{v.offset, size, "volume", VolumeName(d.m, v, d.names), {}, 0, {}};
  // Pad contents count as free. With a length of 0x100000, a free tail of 0x30000 and 0x10000 pad
  // bytes, free is 0x40000 and fill is 0.75.
  size_t free = std::min<size_t>(v.freeTail + v.padBytes, (size_t)v.length);
  r.fill = v.length ? 1.0 - (double)free / (double)v.length : 0;
  r.details.push_back(Span(d.m.base, v.offset, size));
  std::string published = "not in the flash layout table";
  // The offset alone decides the match, and the last matching entry wins; CrossCheck reports a
  // differing size.
  for (const auto& e : d.m.table)
    if (e.offset == v.offset) published = FlagNames(e.flags);
  bool boot = std::any_of(v.files.begin(), v.files.end(), [](const ParsedFile& f) { return GuidEqual(f.name, FLASH_LAYOUT_FILE_GUID); });
  r.details.push_back(published + (boot ? "; boot firmware volume, holds the flash layout table" : ""));
  r.details.push_back(std::to_string((int)(r.fill * 100 + 0.5)) + "% used, " + Hex(free) + " free");
  VolumeParts(d, v, r);
  size_t nested = (size_t)std::count_if(r.parts.begin(), r.parts.end(), [](const MapPart& p) { return p.kind == "nested"; });
  // Index 2 is the usage line pushed above. The count is known only after VolumeParts has run, so
  // a line inserted before that one would shift the index.
  if (nested) r.details[2] += ", " + std::to_string(nested) + " nested volume" + (nested > 1 ? "s" : "");
  return r;
}

// Needs m.store to be set; Areas adds a kNvram area only when it is.
MapRegion StoreRegion(const Bytes& image, const FlashModel& m) {
  const FlashStore& s = *m.store;
  std::vector<Problem> problems;
  ParsedNvramStore store = ParseNvramStore(image, s.offset, s.geometry, &problems);
  uint32_t size = s.geometry.Size();
  MapRegion r{s.offset, size, "nvram", "NVRAM store", {}, (double)store.end / size, {}};
  r.details.push_back(Span(m.base, s.offset, size) + ", " + std::to_string(s.geometry.blockCount) + " blocks of " +
                      Size(s.geometry.blockSize));
  r.details.push_back(std::to_string(store.records.size()) + " records in " + Hex(store.end) + " bytes, " +
                      std::to_string((int)(r.fill * 100 + 0.5)) + "% used" + (problems.empty() ? "" : ", damaged"));
  r.details.push_back("found by " + s.foundBy);
  return r;
}

}  // namespace

std::vector<MapRegion> MapRegions(const Bytes& image, const GuidNames& names, const InspectOptions& options) {
  FlashModel m = ReadFlash(image, options);
  if (m.tree.volumes.empty()) throw Error("map: no firmware volume found; not a flash image");
  Drawn d{m, names};
  std::vector<MapRegion> regions;
  for (const auto& a : m.areas) {
    if (a.kind == FlashArea::kVolume) regions.push_back(VolumeRegion(d, m.tree.volumes[a.volume], a.size));
    else if (a.kind == FlashArea::kNvram) regions.push_back(StoreRegion(image, m));
    else
      regions.push_back({a.offset, a.size, a.kind == FlashArea::kErased ? "erased" : "data",
                         a.kind == FlashArea::kErased ? "free (erased)" : "not erased", {Span(m.base, a.offset, a.size)}, -1, {}});
  }
  // FlashMapSvg stacks boxes downwards, and Axis takes the first region's end as the top address.
  std::reverse(regions.begin(), regions.end());
  return regions;
}

}  // namespace fwimage
