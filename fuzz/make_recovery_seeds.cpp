// Seeds for the recovery-image harness, in its input form (the last bytes of the image):
// volumes holding a DXE core and nested volume images in stored and compressed sections,
// then the layout file whose entries name them at their image offsets.
#include <cstdio>
#include <string>

#include "pi/flash_layout.h"
#include "pi/recovery_capsule.h"
#include "tools/fwimage/lib/ffs.h"
#include "tools/fwimage/lib/section.h"
#include "tools/fwimage/lib/volume.h"

using namespace fwimage;

namespace {

EFI_GUID Name(uint32_t n) { return EFI_GUID{n, 0x5EED, 0x4F00, {0x9A, 0x11, 0xC0, 0x4E, 0x7E, 0x57, 0x00, 0x02}}; }

VolumeFile FileOf(uint32_t n, uint8_t type, Bytes sections) {
  VolumeFile f;
  f.file.name = Name(n);
  f.file.type = type;
  f.file.data = std::move(sections);
  return f;
}

Bytes VolumeOf(std::vector<VolumeFile> files, uint32_t n) {
  VolumeSpec spec;
  spec.files = std::move(files);
  spec.fvName = Name(n);
  return Volume(spec);
}

// The volumes in order, each at a multiple of 8, then the layout file listing them.
Bytes Seed(const std::vector<std::pair<Bytes, uint32_t>>& volumes, bool extraEntry) {
  Bytes top;
  std::vector<std::pair<size_t, size_t>> places;
  for (const auto& [v, flags] : volumes) {
    while (top.size() % 8) top.push_back(0);
    places.push_back({top.size(), v.size()});
    top.insert(top.end(), v.begin(), v.end());
  }
  while (top.size() % 8) top.push_back(0);
  const size_t entries = volumes.size() + (extraEntry ? 1 : 0) + 1;
  const size_t fileSize = 24 + 4 + 16 + 24 * entries;
  // The harness puts the input on the multiple of 8 that leaves room for it below the top.
  const size_t total = (top.size() + fileSize + 7) & ~(size_t)7;
  std::vector<FlashLayoutEntry> table;
  for (size_t i = 0; i < volumes.size(); i++) {
    const uint32_t offset = (uint32_t)(RECOVERY_IMAGE_SIZE - total + places[i].first);
    table.push_back({0xFF000000ull + offset, offset, (uint32_t)places[i].second, 0, volumes[i].second});
  }
  if (extraEntry) table.push_back({0xFF000000ull, 0xFFFFF000u, 0x2000, 0, FV_PUBLISH_FOR_DXE});
  table.push_back({});
  Bytes raw((const uint8_t*)table.data(), (const uint8_t*)(table.data() + table.size()));
  Bytes file = File(FLASH_LAYOUT_FILE_GUID, EFI_FV_FILETYPE_FREEFORM, FreeformSection(FLASH_LAYOUT_SECTION_GUID, raw));
  top.insert(top.end(), file.begin(), file.end());
  return top;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const Bytes inner = VolumeOf({FileOf(0x31, EFI_FV_FILETYPE_DXE_CORE, RawSection({0xC3}))}, 0x30);
  const Bytes stored = VolumeOf(
      {FileOf(0x21, EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE, CompressionSection(FvImageSection(inner), EFI_NOT_COMPRESSED))},
      0x20);
  const Bytes packed = VolumeOf({FileOf(0x41, EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE,
                                        CompressionSection(FvImageSection(inner), EFI_STANDARD_COMPRESSION))},
                                0x40);
  const Bytes plain = VolumeOf({FileOf(0x51, EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE, FvImageSection(inner))}, 0x50);
  const std::vector<Bytes> seeds = {
      Seed({{inner, FV_PUBLISH_FOR_DXE}}, false),
      Seed({{stored, 0x108}, {packed, 0x10A}, {plain, 0x108}}, true),
      Seed({{packed, 0x108}, {inner, 0x02}}, false),
  };
  for (size_t i = 0; i < seeds.size(); i++) {
    const std::string path = std::string(argv[1]) + "/seed" + std::to_string(i);
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return 1;
    fwrite(seeds[i].data(), 1, seeds[i].size(), f);
    fclose(f);
  }
  return 0;
}
