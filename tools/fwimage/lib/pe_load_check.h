// The firmware's own image loader (image/), run on the host over an image in a buffer: what
// the tool writes is checked with the code that will load it.
#pragma once

#include <string>

#include "tools/fwimage/lib/bytes.h"

namespace fwimage {

// What the load check leaves in bytes of the destination that the loader does not write.
constexpr uint8_t kUnwrittenByte = 0xCC;

struct LoadedImage {
  Bytes memory;          // the loaded image, ImageSize bytes
  uint64_t base = 0;     // address the image was relocated for (where memory[0] would run)
  uint64_t entry = 0;
  bool te = false;
};

// Loads `image` and relocates it so that its first loaded byte runs at `base` (PE: the image
// base; TE: the TE header). Returns "" and fills *out, or the reason the loader refused.
std::string LoadWithFirmwareLoader(const Bytes& image, uint64_t base, LoadedImage* out);

}  // namespace fwimage
