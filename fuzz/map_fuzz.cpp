// libFuzzer harness: `fwimage map` on arbitrary bytes. Drawing must end without a crash, an
// access outside the buffer or an exception other than the refusal of what is not a flash
// image, whatever the bytes; the picture it draws is a whole SVG document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tools/fwimage/lib/flash_map.h"

namespace {

// As for inspect: the expansion budget keeps a few bytes of type-1 stream from taking
// seconds per input under the checkers.
const fwimage::InspectOptions kOptions{1u << 20};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fwimage::Bytes image(data, data + size);
  std::string svg;
  try {
    svg = fwimage::FlashMapSvg(image, {}, kOptions);
  } catch (const fwimage::Error&) {
    return 0;  // not a flash image
  }
  if (svg.rfind("<svg", 0) != 0 || svg.find("</svg>") == std::string::npos) abort();
  return 0;
}
