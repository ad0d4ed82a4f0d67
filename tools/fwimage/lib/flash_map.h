// `fwimage map`: a picture of a flash image (SVG), drawn from the flash model inspect prints
// (flash_model.h). The flash is one bar, top of flash first: each volume, the NVRAM store and
// every uncovered span a box, small ones at a minimum height, the files of a volume and the
// volumes nested in it drawn inside its box; beside each box a label with its name (the
// layout's, carried in the image), addresses, size, flags of the flash layout table, how full
// it is and its files; a legend says what the colours mean.
#pragma once

#include <string>
#include <vector>

#include "tools/fwimage/lib/guid.h"
#include "tools/fwimage/lib/inspect.h"

namespace fwimage {

// A file in a volume, or a volume nested in one (in place, or the compression section that
// holds it), in flash offsets.
struct MapPart {
  size_t offset = 0, size = 0;
  std::string kind;  // "file", "pad", "nested"
  std::string name;
};

// One box of the map, in flash offsets.
struct MapRegion {
  size_t offset = 0, size = 0;
  std::string kind;   // "volume", "nvram", "erased", "data"
  std::string name;
  std::vector<std::string> details;  // lines under the name
  double fill = -1;   // used share 0..1, or -1 when it means nothing
  std::vector<MapPart> parts;        // volumes: files and nested volumes
};

// The regions of an image that ends at 4 GiB (its base is 4 GiB - size), top of flash first.
// Throws Error when the image holds no volume (it is not a flash image).
std::vector<MapRegion> MapRegions(const Bytes& image, const GuidNames& names = {}, const InspectOptions& options = {});
std::string FlashMapSvg(const Bytes& image, const GuidNames& names = {}, const InspectOptions& options = {});

}  // namespace fwimage
