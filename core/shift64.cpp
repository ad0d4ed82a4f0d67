/*
 * Shifts 64-bit values using only 32-bit shifts on the two halves, with counts of 64 or more
 * giving 0.
 */
#include "core/shift64.h"

namespace {

UINT64 Join(UINT32 High, UINT32 Low) { return ((UINT64)High << 32) | Low; }

}  // namespace

UINT64 ShiftRight64(UINT64 Value, UINT8 Count) {
  UINT32 low = (UINT32)Value;
  UINT32 high = (UINT32)(Value >> 32);
  if (Count >= 64) return 0;
  if (Count >= 32) return high >> (Count - 32);
  if (Count == 0) return Value;
  // Count is 1 to 31 here, so 32 - Count is a valid shift. 0x100000000 by 4 gives 0x10000000.
  return Join(high >> Count, (low >> Count) | (high << (32 - Count)));
}

UINT64 ShiftLeft64(UINT64 Value, UINT8 Count) {
  UINT32 low = (UINT32)Value;
  UINT32 high = (UINT32)(Value >> 32);
  if (Count >= 64) return 0;
  if (Count >= 32) return Join(low << (Count - 32), 0);
  if (Count == 0) return Value;
  return Join((high << Count) | (low >> (32 - Count)), low << Count);
}
