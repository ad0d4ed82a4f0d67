// What the flash map shows, taken from inspect's tree, the flash layout table in the boot
// volume and the NVRAM store at its fixed address.
#include "tools/fwimage/lib/flash_map.h"

#include <algorithm>

#include "nvram/store_format.h"
#include "pi/flash_layout.h"
#include "pi/section.h"
#include "tools/fwimage/lib/inspect.h"
#include "tools/fwimage/lib/inspect_nvram.h"

namespace fwimage {

namespace {

std::string Size(uint64_t n) {
  if (n >= (1u << 20) && n % (1u << 20) == 0) return std::to_string(n >> 20) + " MiB";
  if (n >= 1024 && n % 1024 == 0) return std::to_string(n >> 10) + " KiB";
  return Hex(n);
}

std::string FlagNames(uint32_t flags) {
  static const std::pair<uint32_t, const char*> kFlags[] = {
      {FV_PUBLISH_PRE_MEMORY, "PUBLISH_PRE_MEMORY"}, {FV_PUBLISH_POST_MEMORY, "PUBLISH_POST_MEMORY"},
      {FV_PUBLISH_FOR_DXE, "PUBLISH_FOR_DXE"},       {FV_COPY_TO_MEMORY, "COPY_TO_MEMORY"},
      {FV_NO_RECOVERY_ON_ERROR, "NO_RECOVERY_ON_ERROR"}, {FV_PUBLISH_NESTED, "PUBLISH_NESTED"}};
  std::string out;
  for (const auto& [bit, name] : kFlags)
    if (flags & bit) out += (out.empty() ? "" : " | ") + std::string(name);
  return out.empty() ? "flags: none" : "flags: " + out;
}

// ImageOffset -> Flags of the flash layout table, wherever a layout file lies.
std::vector<std::pair<uint32_t, uint32_t>> LayoutFlags(const ImageTree& t) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const auto& v : t.volumes)
    for (const auto& f : v.files)
      for (const auto& s : f.sections)
        if (s.guid && s.type == EFI_SECTION_FREEFORM_SUBTYPE_GUID && GuidEqual(*s.guid, FLASH_LAYOUT_SECTION_GUID))
          for (size_t at = 16; at + 24 <= s.body.size() && U32At(s.body, at + 12); at += 24)
            out.push_back({U32At(s.body, at + 8), U32At(s.body, at + 20)});
  return out;
}

size_t Nested(const ParsedVolume& v) {
  size_t n = 0;
  std::vector<const ParsedSection*> todo;
  for (const auto& f : v.files)
    for (const auto& s : f.sections) todo.push_back(&s);
  while (!todo.empty()) {
    const ParsedSection* s = todo.back();
    todo.pop_back();
    n += s->volumes.size();
    for (const auto& c : s->children) todo.push_back(&c);
  }
  return n;
}

MapRegion VolumeRegion(const ParsedVolume& v, uint64_t base, const std::vector<std::pair<uint32_t, uint32_t>>& flags,
                       const GuidNames& names) {
  MapRegion r{v.offset, (size_t)v.length, "volume", v.fvName ? GuidText(*v.fvName, names) : "volume", {}, 0};
  size_t free = std::min<size_t>(v.freeTail + v.padBytes, (size_t)v.length);
  r.fill = v.length ? 1.0 - (double)free / (double)v.length : 0;
  r.details.push_back(Hex(base + v.offset, 8) + " - " + Hex(base + v.offset + v.length - 1, 8) + ", " + Size(v.length));
  std::string published = "not in the flash layout table";
  for (const auto& [offset, f] : flags)
    if (offset == v.offset) published = FlagNames(f);
  bool boot = std::any_of(v.files.begin(), v.files.end(), [](const ParsedFile& f) { return GuidEqual(f.name, FLASH_LAYOUT_FILE_GUID); });
  r.details.push_back(published + (boot ? "; boot firmware volume, holds the flash layout table" : ""));
  std::string used = std::to_string((int)(r.fill * 100 + 0.5)) + "% used, " + Hex(free) + " free";
  size_t nested = Nested(v);
  if (nested) used += ", " + std::to_string(nested) + " nested volume" + (nested > 1 ? "s" : "");
  r.details.push_back(used);
  return r;
}

MapRegion Uncovered(const Bytes& image, size_t from, size_t to) {
  bool ff = std::all_of(image.begin() + (std::ptrdiff_t)from, image.begin() + (std::ptrdiff_t)to, [](uint8_t b) { return b == 0xFF; });
  bool zero = std::all_of(image.begin() + (std::ptrdiff_t)from, image.begin() + (std::ptrdiff_t)to, [](uint8_t b) { return b == 0; });
  bool erased = ff || zero;
  return {from, to - from, erased ? "erased" : "data", erased ? "free (erased)" : "not erased", {}, -1};
}

// The board's store at its fixed address, when the image reaches there; it takes its span
// out of the uncovered region that holds it.
void AddNvram(const Bytes& image, uint64_t base, std::vector<MapRegion>& regions) {
  NvramGeometry g{NVRAM_BLOCK_COUNT, NVRAM_BLOCK_SIZE};
  if (base > NVRAM_STORE_BASE || NVRAM_STORE_BASE - base + g.Size() > image.size()) return;
  size_t at = (size_t)(NVRAM_STORE_BASE - base);
  std::vector<Problem> problems;
  ParsedNvramStore store = ParseNvramStore(image, at, g, &problems);
  MapRegion r{at, g.Size(), "nvram", "NVRAM store", {}, (double)store.end / g.Size()};
  r.details.push_back(Hex(NVRAM_STORE_BASE, 8) + " - " + Hex(NVRAM_STORE_BASE + g.Size() - 1, 8) + ", " + Size(g.Size()));
  r.details.push_back(std::to_string(store.records.size()) + " records in " + Hex(store.end) + " bytes, " +
                      std::to_string((int)(r.fill * 100 + 0.5)) + "% used" + (problems.empty() ? "" : ", damaged"));
  std::vector<MapRegion> out;
  for (auto& u : regions) {
    if (u.kind == "volume" || at >= u.offset + u.size || at + g.Size() <= u.offset) {
      out.push_back(u);
      continue;
    }
    if (u.offset < at) out.push_back(Uncovered(image, u.offset, at));
    if (at + g.Size() < u.offset + u.size) out.push_back(Uncovered(image, at + g.Size(), u.offset + u.size));
  }
  out.push_back(r);
  regions = std::move(out);
}

}  // namespace

std::vector<MapRegion> MapRegions(const Bytes& image, const GuidNames& names) {
  uint64_t base = (uint64_t)image.size() <= (1ull << 32) ? (1ull << 32) - image.size() : 0;
  ImageTree t = ParseImage(image);
  if (t.volumes.empty()) throw Error("map: no firmware volume found; not a flash image");
  auto flags = LayoutFlags(t);
  std::vector<MapRegion> regions;
  for (const auto& v : t.volumes) regions.push_back(VolumeRegion(v, base, flags, names));
  for (const auto& u : t.uncovered) regions.push_back(Uncovered(image, u.offset, u.offset + u.size));
  AddNvram(image, base, regions);
  for (auto& r : regions)
    if (r.details.empty()) r.details.push_back(Hex(base + r.offset, 8) + " - " + Hex(base + r.offset + r.size - 1, 8) + ", " + Size(r.size));
  std::sort(regions.begin(), regions.end(), [](const MapRegion& a, const MapRegion& b) { return a.offset > b.offset; });
  return regions;
}

}  // namespace fwimage
