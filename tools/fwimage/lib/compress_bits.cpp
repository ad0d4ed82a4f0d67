/*
 * Gathers bits in a 64-bit accumulator and moves them out as soon as they fill whole bytes, so
 * fewer than eight wait between calls.
 */
#include "tools/fwimage/lib/compress_bits.h"

namespace fwimage {

void BitWriter::Put(unsigned Count, uint32_t Value) {
  if (Count == 0) return;
  uint64_t v = Count == 32 ? Value : (Value & ((1u << Count) - 1));
  acc_ = (acc_ << Count) | v;
  held_ += Count;
  while (held_ >= 8) {
    held_ -= 8;
    out_.push_back(static_cast<uint8_t>(acc_ >> held_));
  }
}

Bytes BitWriter::Finish() {
  // Left-aligns the remainder: three held bits 101 become 0xA0.
  if (held_ > 0) out_.push_back(static_cast<uint8_t>(acc_ << (8 - held_)));
  held_ = 0;
  acc_ = 0;
  return std::move(out_);
}

}  // namespace fwimage
