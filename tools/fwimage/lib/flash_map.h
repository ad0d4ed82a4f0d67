// `fwimage map`: a picture of a flash image (SVG). The flash is drawn to scale as one bar,
// each volume, the NVRAM store and every uncovered span a box in it, with a label beside
// each: name, addresses, size, the flags of the flash layout table and how full it is.
#pragma once

#include <string>
#include <vector>

#include "tools/fwimage/lib/guid.h"
#include "tools/fwimage/lib/inspect.h"

namespace fwimage {

// One box of the map, in flash offsets.
struct MapRegion {
  size_t offset = 0, size = 0;
  std::string kind;   // "volume", "nvram", "erased", "data"
  std::string name;
  std::vector<std::string> details;  // lines under the name
  double fill = -1;   // used share 0..1, or -1 when it means nothing
};

// The regions of an image that ends at 4 GiB (its base is 4 GiB - size), top of flash first.
// Throws Error when the image holds no volume (it is not a flash image).
std::vector<MapRegion> MapRegions(const Bytes& image, const GuidNames& names = {}, const InspectOptions& options = {});
std::string FlashMapSvg(const Bytes& image, const GuidNames& names = {}, const InspectOptions& options = {});

}  // namespace fwimage
