#include "nvram/store_area.h"

#include "core/mem.h"

namespace nvram {

namespace {

// The bytes of [x, x + n) that lie before the gap, the rest lying after it.
UINT32 PartBeforeGap(const LogicalArea& a, UINT32 x, UINT32 n) {
  if (x >= a.GapStart) return 0;
  return a.GapStart - x < n ? a.GapStart - x : n;
}

}  // namespace

void LogicalArea::Copy(UINT32 x, VOID* Out, UINT32 n) const {
  UINT32 first = PartBeforeGap(*this, x, n);
  UINT8* out = static_cast<UINT8*>(Out);
  if (first != 0) CopyMem(out, const_cast<UINT8*>(Base + x), first);
  if (n > first) CopyMem(out + first, const_cast<UINT8*>(Base + Physical(x + first)), n - first);
}

namespace {

// Word by word: record fields lie at any alignment, where a byte compare would be the only
// aligned choice.
bool SameBytes(const UINT8* a, const UINT8* b, UINT32 n) {
  for (; n >= 4; n -= 4, a += 4, b += 4) {
    if (ReadLe32(a) != ReadLe32(b)) return false;
  }
  return n == 0 || CompareBytes(a, b, n) == 0;
}

}  // namespace

bool LogicalArea::Equals(UINT32 x, const VOID* Bytes, UINT32 n) const {
  UINT32 first = PartBeforeGap(*this, x, n);
  const UINT8* bytes = static_cast<const UINT8*>(Bytes);
  if (first != 0 && !SameBytes(Base + x, bytes, first)) return false;
  return n == first || SameBytes(Base + Physical(x + first), bytes + first, n - first);
}

LogicalArea AreaWithoutGap(const StoreView& Store) {
  UINT32 end = MapStart(Store);
  return {Store.Base, end, end, 0, end};
}

LogicalArea AreaWithGap(const StoreView& Store) {
  GapDeclaration gap = DeclaredGap(Store);
  if (!GapUsable(Store, gap)) return AreaWithoutGap(Store);
  UINT32 end = MapStart(Store);
  // A gap reaching into the map leaves nothing after it.
  UINT32 after = gap.End < end ? end - gap.End : 0;
  return {Store.Base, end, gap.Start, gap.End - gap.Start, gap.Start + after};
}

}  // namespace nvram
