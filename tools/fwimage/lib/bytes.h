// Little-endian byte buffers: what every image builder writes into and every reader reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace fwimage {

using std::size_t;

using Bytes = std::vector<uint8_t>;

// Everything the library refuses (bad input, a layout that cannot be built) is thrown as this;
// the tool prints the message and exits non-zero.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void PutU16(Bytes& b, size_t at, uint16_t v);
void PutU24(Bytes& b, size_t at, uint32_t v);
void PutU32(Bytes& b, size_t at, uint32_t v);
void PutU64(Bytes& b, size_t at, uint64_t v);
void Append(Bytes& b, const Bytes& more);
void PadTo(Bytes& b, size_t alignment, uint8_t fill);

// Bounded reads: false (and nothing read) when [at, at + width) is not inside b.
bool GetU8(const Bytes& b, size_t at, uint8_t* v);
bool GetU16(const Bytes& b, size_t at, uint16_t* v);
bool GetU24(const Bytes& b, size_t at, uint32_t* v);
bool GetU32(const Bytes& b, size_t at, uint32_t* v);
bool GetU64(const Bytes& b, size_t at, uint64_t* v);
// Unchecked-by-result reads that throw Error when out of range.
uint16_t U16At(const Bytes& b, size_t at);
uint32_t U32At(const Bytes& b, size_t at);
uint64_t U64At(const Bytes& b, size_t at);

// True when [at, at + len) lies inside a buffer of `size` bytes (no wrap-around).
inline bool InRange(size_t size, size_t at, size_t len) { return at <= size && len <= size - at; }

// 8-bit sum of b[at, at + len) and 16-bit sum of little-endian words over it.
uint8_t Sum8(const Bytes& b, size_t at, size_t len);
uint16_t Sum16(const Bytes& b, size_t at, size_t len);

Bytes Slice(const Bytes& b, size_t at, size_t len);  // throws Error when out of range
Bytes ReadFile(const std::string& path);             // throws Error with the path
void WriteFile(const std::string& path, const Bytes& data);

inline size_t AlignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }
std::string Hex(uint64_t v, int width = 0);  // "0x..." with at least `width` digits

}  // namespace fwimage
