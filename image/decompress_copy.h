// Match copies: byte by byte in rising order, so a match may repeat its own output.
#pragma once

#include "pi/base.h"

// Room past a match's end that the word-wise copy may overwrite before it is trimmed.
#define DECOMPRESS_COPY_SLACK 32u

inline void CopyMatchBytes(UINT8* Out, UINT32 Distance, UINT32 Length) {
  const UINT8* from = Out - Distance;
  for (UINT32 i = 0; i < Length; ++i) Out[i] = from[i];
}

inline void CopyWord8(UINT8* To, const UINT8* From) {
  UINT64 w;
  __builtin_memcpy(&w, From, 8);
  __builtin_memcpy(To, &w, 8);
}

// Requires DECOMPRESS_COPY_SLACK writable bytes past Out + Length. With a distance of 8 or
// more every 8-byte word reads only bytes already final, which keeps the rising-order
// meaning; shorter distances repeat a pattern and go byte by byte. Most matches are short:
// the first 32 bytes go without a loop test, which a short match would mispredict.
inline void CopyMatchFast(UINT8* Out, UINT32 Distance, UINT32 Length) {
  const UINT8* from = Out - Distance;
  if (Distance >= 8) {
    CopyWord8(Out, from);
    CopyWord8(Out + 8, from + 8);
    CopyWord8(Out + 16, from + 16);
    CopyWord8(Out + 24, from + 24);
    for (UINT32 i = 32; i < Length; i += 8) CopyWord8(Out + i, from + i);
    return;
  }
  if (Distance == 1) {
    UINT32 w = *from * 0x01010101u;
    for (UINT32 i = 0; i < Length; i += 4) __builtin_memcpy(Out + i, &w, 4);
    return;
  }
  CopyMatchBytes(Out, Distance, Length);
}
