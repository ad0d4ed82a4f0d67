/*
 * Repeats the processor's page walk in software, recording the table pages it reads and stopping
 * at a leaf or an entry that is not present.
 */
#include "board/qemu/dxe/page_walk.h"

namespace dxe {

Translation TranslateLinear(UINT64 Cr3, UINT64 Linear) {
  constexpr UINT64 kAddressMask = 0x000FFFFFFFFFF000ull;
  constexpr UINT32 kShifts[4] = {39, 30, 21, 12};
  Translation t{false, 0, 0, {0, 0, 0, 0}};
  UINT64 table = Cr3 & kAddressMask;
  for (UINT32 level = 0; level < 4; level++) {
    t.Tables[level] = table;
    const UINT64 entry = reinterpret_cast<const volatile UINT64*>(table)[(Linear >> kShifts[level]) & 511];
    if ((entry & 1) == 0) return t;
    const bool leaf = level == 3 || ((level == 1 || level == 2) && (entry & 0x80) != 0);
    if (leaf) {
      t.PageSize = 1ull << kShifts[level];
      // Large-page entries keep flags below the page size, so those bits are cleared before the
      // offset is added.
      t.Physical = (entry & kAddressMask & ~(t.PageSize - 1)) + (Linear & (t.PageSize - 1));
      t.Present = true;
      return t;
    }
    table = entry & kAddressMask;
  }
  return t;
}

}  // namespace dxe
