// Placeholder until the encoder lands: keeps the library linking for callers.
#include "tools/fwimage/lib/compress.h"

namespace fwimage {

Bytes Compress(const Bytes& input, PositionBits form) {
  (void)input;
  (void)form;
  return Bytes(8, 0);
}

}  // namespace fwimage
