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

bool LogicalArea::Equals(UINT32 x, const VOID* Bytes, UINT32 n) const {
  UINT32 first = PartBeforeGap(*this, x, n);
  const UINT8* bytes = static_cast<const UINT8*>(Bytes);
  if (first != 0 && CompareBytes(Base + x, bytes, first) != 0) return false;
  return n == first || CompareBytes(Base + Physical(x + first), bytes + first, n - first) == 0;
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
