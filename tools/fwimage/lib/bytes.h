// Little-endian byte buffers: what every image builder writes into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fwimage {

using std::size_t;

using Bytes = std::vector<uint8_t>;

void PutU16(Bytes& b, size_t at, uint16_t v);
void PutU24(Bytes& b, size_t at, uint32_t v);
void PutU32(Bytes& b, size_t at, uint32_t v);
void PutU64(Bytes& b, size_t at, uint64_t v);
void Append(Bytes& b, const Bytes& more);
void PadTo(Bytes& b, size_t alignment, uint8_t fill);

}  // namespace fwimage
