// Bit output for the encoder: most significant bit of each byte first.
#pragma once

#include <cstdint>

#include "tools/fwimage/lib/bytes.h"

namespace fwimage {

class BitWriter {
 public:
  // Appends the low Count bits of Value (Count at most 32), high bit first.
  void Put(unsigned Count, uint32_t Value);
  // Pads the last byte with zeros and returns everything written.
  Bytes Finish();

 private:
  Bytes out_;
  uint64_t acc_ = 0;
  unsigned held_ = 0;
};

}  // namespace fwimage
