#include "tools/fwimage/lib/bytes.h"

namespace fwimage {

void PutU16(Bytes& b, size_t at, uint16_t v) {
  b.at(at) = (uint8_t)v;
  b.at(at + 1) = (uint8_t)(v >> 8);
}

void PutU24(Bytes& b, size_t at, uint32_t v) {
  PutU16(b, at, (uint16_t)v);
  b.at(at + 2) = (uint8_t)(v >> 16);
}

void PutU32(Bytes& b, size_t at, uint32_t v) {
  PutU16(b, at, (uint16_t)v);
  PutU16(b, at + 2, (uint16_t)(v >> 16));
}

void PutU64(Bytes& b, size_t at, uint64_t v) {
  PutU32(b, at, (uint32_t)v);
  PutU32(b, at + 4, (uint32_t)(v >> 32));
}

void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

void PadTo(Bytes& b, size_t alignment, uint8_t fill) {
  while (b.size() % alignment) b.push_back(fill);
}

}  // namespace fwimage
