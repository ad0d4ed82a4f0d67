// The decoder's bit reader: bits come most significant first and read as zero once the
// coded bytes are used up. Kept in locals by the decoding loop; the scratch receives its
// state when an attempt ends.
#pragma once

#include "pi/base.h"

struct BitReader {
  UINT32 Buffer;       // left-aligned; bits below Count are future input or zero
  UINT32 Count;        // valid bits at the top of Buffer, at most 31
  const UINT8* Next;
  const UINT8* End;
  UINT32 LastWord;
};

// One byte at a time near the end, where a 4-byte load would leave the input.
inline void RefillTail(BitReader& r) {
  while (r.Count < 24) {
    UINT32 byte = 0;
    if (r.Next < r.End) byte = *r.Next++;
    r.Buffer |= byte << (24 - r.Count);
    r.Count += 8;
  }
}

// Leaves at least 24 valid bits. The word's bytes past the ones counted are real future
// input, so a later refill that ORs them in again changes nothing.
inline void Refill(BitReader& r) {
  if (static_cast<UINTN>(r.End - r.Next) >= 4) {
    UINT32 w;
    __builtin_memcpy(&w, r.Next, 4);
    w = __builtin_bswap32(w);
    r.LastWord = w;
    r.Buffer |= w >> r.Count;
    r.Next += (31 - r.Count) >> 3;
    r.Count |= 24;
    return;
  }
  RefillTail(r);
}

inline void Consume(BitReader& r, UINT32 n) {
  r.Buffer <<= n;
  r.Count -= n;
}

// n from 1 to 24.
inline UINT32 GetBits(BitReader& r, UINT32 n) {
  Refill(r);
  UINT32 v = r.Buffer >> (32 - n);
  Consume(r, n);
  return v;
}

// n from 0 to 31: position extra bits, which a hostile stream may make long.
inline UINT32 GetLongBits(BitReader& r, UINT32 n) {
  if (n == 0) return 0;
  if (n <= 24) return GetBits(r, n);
  UINT32 high = GetBits(r, n - 16);
  return (high << 16) | GetBits(r, 16);
}
