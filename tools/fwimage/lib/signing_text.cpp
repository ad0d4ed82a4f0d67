// How signatures and key hashes are written in messages.
#include <cstdio>

#include "tools/fwimage/lib/signing.h"

namespace fwimage {

std::string HexBytes(const uint8_t* bytes, size_t n) {
  std::string s;
  char two[3];
  for (size_t i = 0; i < n; i++) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    s += two;
  }
  return s;
}

}  // namespace fwimage
