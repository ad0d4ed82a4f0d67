// Match copies: byte by byte in rising order, so a match may repeat its own output.
#pragma once

#include "pi/base.h"

// Room past a match's end that the word-wise copy may overwrite before it is trimmed.
#define DECOMPRESS_COPY_SLACK 32u

inline void CopyMatchBytes(UINT8* Out, UINT32 Distance, UINT32 Length) {
  const UINT8* from = Out - Distance;
  for (UINT32 i = 0; i < Length; ++i) Out[i] = from[i];
}

#if defined(__x86_64__) || defined(__aarch64__)

// Through a local, so that overlapping words keep the meaning of a load then a store.
inline void CopyWord8(UINT8* To, const UINT8* From) {
  UINT64 w;
  __builtin_memcpy(&w, From, 8);
  __builtin_memcpy(To, &w, 8);
}

inline void CopyWord16(UINT8* To, const UINT8* From) {
  UINT8 w[16];
  __builtin_memcpy(w, From, 16);
  __builtin_memcpy(To, w, 16);
}

// Requires DECOMPRESS_COPY_SLACK writable bytes past Out + Length, which it may overwrite.
// A word whose source ends at or before its destination reads only final bytes, which
// keeps the rising-order meaning: 16-byte words from a distance of 16, 8-byte ones from 8.
// Most matches are short: the first 32 bytes go without a loop test, which a short match
// would mispredict. A shorter distance repeats a pattern: each 8-byte word is copied from
// one distance back and the next starts one distance on, so every word's first Distance
// bytes are final.
inline void CopyMatchWide(UINT8* Out, UINTN Distance, UINT32 Length) {
  const UINT8* from = Out - Distance;
  UINT8* const end = Out + Length;
  if (Distance >= 16) [[likely]] {
    CopyWord16(Out, from);
    CopyWord16(Out + 16, from + 16);
    for (Out += 32, from += 32; Out < end; Out += 16, from += 16) CopyWord16(Out, from);
    return;
  }
  if (Distance >= 8) {
    CopyWord8(Out, from);
    CopyWord8(Out + 8, from + 8);
    CopyWord8(Out + 16, from + 16);
    CopyWord8(Out + 24, from + 24);
    for (Out += 32, from += 32; Out < end; Out += 8, from += 8) CopyWord8(Out, from);
    return;
  }
  if (Distance == 1) {
    UINT64 w = *from * 0x0101010101010101ull;
    do {
      __builtin_memcpy(Out, &w, 8);
      Out += 8;
    } while (Out < end);
    return;
  }
  do {
    CopyWord8(Out, from);
    Out += Distance;
    from += Distance;
  } while (Out < end);
}

#endif
