/*
 * Stores and fetches little-endian integers in a byte vector, and moves whole vectors to and from
 * disk. The wider Put functions stack on the narrower ones down to PutByte, which checks each
 * byte. The integer readers check their whole span once and then share one unchecked loop; they
 * differ in whether a bad range comes back as false or as an Error.
 */
#include "tools/fwimage/lib/bytes.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace fwimage {

// A write outside the buffer is the builder's own fault or a bad field it trusted: either
// way an Error, like every other refusal.
static void PutByte(Bytes& b, size_t at, uint8_t v) {
  if (at >= b.size()) throw Error("write at " + Hex(at) + " past the end of a " + std::to_string(b.size()) + "-byte buffer");
  b[at] = v;
}

void PutU16(Bytes& b, size_t at, uint16_t v) {
  PutByte(b, at, (uint8_t)v);
  PutByte(b, at + 1, (uint8_t)(v >> 8));
}

void PutU24(Bytes& b, size_t at, uint32_t v) {
  PutU16(b, at, (uint16_t)v);
  PutByte(b, at + 2, (uint8_t)(v >> 16));
}

// Low half first. A write that straddles the end stores the bytes that fit before it throws: at
// size - 2, two bytes have changed by the time the Error leaves.
void PutU32(Bytes& b, size_t at, uint32_t v) {
  PutU16(b, at, (uint16_t)v);
  PutU16(b, at + 2, (uint16_t)(v >> 16));
}

void PutU64(Bytes& b, size_t at, uint64_t v) {
  PutU32(b, at, (uint32_t)v);
  PutU32(b, at + 4, (uint32_t)(v >> 32));
}

void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// The alignment must not be zero. A buffer of 5 bytes padded to 4 gains three fill bytes; an
// aligned or empty one gains none.
void PadTo(Bytes& b, size_t alignment, uint8_t fill) {
  while (b.size() % alignment) b.push_back(fill);
}

// Does no range check, so callers test the span first. It runs from the highest byte down: 34 12
// gives 0x12, then 0x1234.
static uint64_t LittleEndian(const Bytes& b, size_t at, size_t width) {
  uint64_t v = 0;
  for (size_t i = width; i-- > 0;) v = (v << 8) | b[at + i];
  return v;
}

template <typename T>
static bool Get(const Bytes& b, size_t at, size_t width, T* v) {
  if (!InRange(b.size(), at, width)) return false;
  *v = (T)LittleEndian(b, at, width);
  return true;
}

bool GetU8(const Bytes& b, size_t at, uint8_t* v) { return Get(b, at, 1, v); }
bool GetU16(const Bytes& b, size_t at, uint16_t* v) { return Get(b, at, 2, v); }
bool GetU24(const Bytes& b, size_t at, uint32_t* v) { return Get(b, at, 3, v); }
bool GetU32(const Bytes& b, size_t at, uint32_t* v) { return Get(b, at, 4, v); }
bool GetU64(const Bytes& b, size_t at, uint64_t* v) { return Get(b, at, 8, v); }

static void Need(const Bytes& b, size_t at, size_t width) {
  if (!InRange(b.size(), at, width))
    throw Error("read of " + std::to_string(width) + " bytes at " + Hex(at) + " past the end (" +
                Hex(b.size()) + " bytes)");
}

// The comma operator makes Need run, and throw if it must, before the bytes are touched.
uint16_t U16At(const Bytes& b, size_t at) { return Need(b, at, 2), (uint16_t)LittleEndian(b, at, 2); }
uint32_t U32At(const Bytes& b, size_t at) { return Need(b, at, 4), (uint32_t)LittleEndian(b, at, 4); }
uint64_t U64At(const Bytes& b, size_t at) { return Need(b, at, 8), LittleEndian(b, at, 8); }

// Wraps modulo 256. A range that runs past the end is cut short there without an Error.
uint8_t Sum8(const Bytes& b, size_t at, size_t len) {
  uint8_t s = 0;
  for (size_t i = 0; i < len && InRange(b.size(), at + i, 1); i++) s = (uint8_t)(s + b[at + i]);
  return s;
}

// Only whole words count, so an odd last byte is left out: 01 02 03 over length 3 sums to 0x0201.
uint16_t Sum16(const Bytes& b, size_t at, size_t len) {
  uint16_t s = 0;
  for (size_t i = 0; i + 2 <= len && InRange(b.size(), at + i, 2); i += 2)
    s = (uint16_t)(s + (uint16_t)LittleEndian(b, at + i, 2));
  return s;
}

Bytes Slice(const Bytes& b, size_t at, size_t len) {
  Need(b, at, len);
  return Bytes(b.begin() + (std::ptrdiff_t)at, b.begin() + (std::ptrdiff_t)(at + len));
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("cannot open " + path);
  try {
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Error("cannot read " + path);
    return data;
  } catch (const std::ios_base::failure& e) {  // a directory opens, then fails to read
    throw Error("cannot read " + path + ": " + e.what());
  }
}

void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw Error("cannot create " + path);
  out.write((const char*)data.data(), (std::streamsize)data.size());
  // Flushing here brings out errors in buffered data while they can still be reported; the
  // stream's destructor would swallow them.
  if (!out.flush()) throw Error("cannot write " + path);
}

std::string Hex(uint64_t v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%0*llX", width, (unsigned long long)v);
  return buf;
}

}  // namespace fwimage
