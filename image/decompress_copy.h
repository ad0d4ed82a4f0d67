// Match copies: byte by byte in rising order, so a match may repeat its own output.
#pragma once

#include "pi/base.h"

// Room past a match's end that the word-wise copy may overwrite before it is trimmed.
#define DECOMPRESS_COPY_SLACK 8u

inline void CopyMatchBytes(UINT8* Out, UINT32 Distance, UINT32 Length) {
  const UINT8* from = Out - Distance;
  for (UINT32 i = 0; i < Length; ++i) Out[i] = from[i];
}

// Requires DECOMPRESS_COPY_SLACK writable bytes past Out + Length. With a distance of 8 or
// more every 8-byte word reads only bytes already final, which keeps the rising-order
// meaning; shorter distances repeat a pattern and go byte by byte.
inline void CopyMatchFast(UINT8* Out, UINT32 Distance, UINT32 Length) {
  const UINT8* from = Out - Distance;
  if (Distance >= 8) {
    UINT8* end = Out + Length;
    do {
      UINT32 a, b;
      __builtin_memcpy(&a, from, 4);
      __builtin_memcpy(&b, from + 4, 4);
      __builtin_memcpy(Out, &a, 4);
      __builtin_memcpy(Out + 4, &b, 4);
      Out += 8;
      from += 8;
    } while (Out < end);
    return;
  }
  if (Distance == 1) {
    UINT32 w = *from * 0x01010101u;
    for (UINT32 i = 0; i < Length; i += 4) __builtin_memcpy(Out + i, &w, 4);
    return;
  }
  CopyMatchBytes(Out, Distance, Length);
}
