// The record area as one logical byte sequence with the gap cut out. Every field of a
// record is read through this mapping, and only inside [0, Length).
#pragma once

#include "nvram/store_map.h"

namespace nvram {

struct LogicalArea {
  const UINT8* Base;
  UINT32 MapStart;   // physical end of the record area
  UINT32 GapStart;   // logical offsets below this are physical offsets too
  UINT32 GapLength;  // 0 when there is no gap
  UINT32 Length;     // logical bytes that lie inside the record area

  UINT32 Physical(UINT32 x) const { return x < GapStart ? x : x + GapLength; }
  // n bytes from logical offset x all lie in the area (overflow-safe).
  bool Contains(UINT32 x, UINT32 n) const { return x <= Length && n <= Length - x; }
  UINT8 Byte(UINT32 x) const { return Base[Physical(x)]; }
  // Little-endian, possibly split by the gap. The caller has checked Contains(x, 4).
  UINT32 Word(UINT32 x) const {
    if (x + 4 <= GapStart || x >= GapStart) return ReadLe32(Base + Physical(x));
    return (UINT32)Byte(x) | (UINT32)Byte(x + 1) << 8 | (UINT32)Byte(x + 2) << 16 | (UINT32)Byte(x + 3) << 24;
  }
  // The bytes [x, x + n) in place when the gap does not split them, else null. The caller
  // has checked Contains(x, n).
  const UINT8* Direct(UINT32 x, UINT32 n) const {
    return x >= GapStart || n <= GapStart - x ? Base + Physical(x) : nullptr;
  }
  // Copies n bytes from logical offset x; the caller has checked Contains(x, n).
  void Copy(UINT32 x, VOID* Out, UINT32 n) const;
  // Whether the bytes at x equal Bytes[0..n); the caller has checked Contains(x, n).
  bool Equals(UINT32 x, const VOID* Bytes, UINT32 n) const;
};

// The area of a lookup: the map's gap cut out when it is usable.
LogicalArea AreaWithGap(const StoreView& Store);
// The area of an enumeration, which never steps over a gap.
LogicalArea AreaWithoutGap(const StoreView& Store);

}  // namespace nvram
