// The decoder's bit reader: bits come most significant first and read as zero once the
// coded bytes are used up. The buffer is a machine word, so a 64-bit build holds enough
// bits for two codes per refill. Kept in locals by the decoding loop; the scratch
// receives its state when an attempt ends.
#pragma once

#include "pi/base.h"

typedef UINTN BitWord;

#define DECOMPRESS_WORD_BITS (sizeof(BitWord) * 8u)
// Valid bits a refill guarantees: 24 in a 32-bit build, 56 in a 64-bit one.
#define DECOMPRESS_REFILL_BITS (DECOMPRESS_WORD_BITS - 8u)

struct BitReader {
  BitWord Buffer;      // left-aligned; bits below Count are future input or zero
  UINT32 Count;        // valid bits at the top of Buffer, less than the word's width
  const UINT8* Next;
  const UINT8* End;
  UINT32 LastWord;     // the top half of the last word loaded, kept for the scratch
};

inline BitWord LoadBigEndianWord(const UINT8* p) {
  BitWord w;
  __builtin_memcpy(&w, p, sizeof w);
  if constexpr (sizeof(BitWord) == 8) {
    return static_cast<BitWord>(__builtin_bswap64(w));
  } else {
    return static_cast<BitWord>(__builtin_bswap32(static_cast<UINT32>(w)));
  }
}

// One byte at a time near the end, where a whole-word load would leave the input.
inline void RefillTail(BitReader& r) {
  while (r.Count < DECOMPRESS_REFILL_BITS) {
    BitWord byte = 0;
    if (r.Next < r.End) byte = *r.Next++;
    r.Buffer |= byte << (DECOMPRESS_REFILL_BITS - r.Count);
    r.Count += 8;
  }
}

// The word's bytes past the ones counted are real future input, so a later refill that
// ORs them in again changes nothing. Count keeps its value modulo 8 and lands at or above
// the refill width, taking whole bytes only.
inline void RefillWord(BitReader& r) {
  BitWord w = LoadBigEndianWord(r.Next);
  r.Buffer |= w >> r.Count;
  r.Next += (DECOMPRESS_WORD_BITS - 1 - r.Count) >> 3;
  r.Count |= DECOMPRESS_REFILL_BITS;
}

// Leaves at least DECOMPRESS_REFILL_BITS valid bits.
inline void Refill(BitReader& r) {
  if (static_cast<UINTN>(r.End - r.Next) >= sizeof(BitWord)) {
    r.LastWord = static_cast<UINT32>(LoadBigEndianWord(r.Next) >> (DECOMPRESS_WORD_BITS - 32));
    RefillWord(r);
    return;
  }
  RefillTail(r);
}

inline void Consume(BitReader& r, UINT32 n) {
  r.Buffer <<= n;
  r.Count -= n;
}

// The next n bits, n from 1 to 24, without consuming them; needs n valid bits.
inline UINT32 PeekBits(const BitReader& r, UINT32 n) {
  return static_cast<UINT32>(r.Buffer >> (DECOMPRESS_WORD_BITS - n));
}

// n from 1 to 24.
inline UINT32 GetBits(BitReader& r, UINT32 n) {
  Refill(r);
  UINT32 v = PeekBits(r, n);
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
