// Register lists and the memory image that stands in for the managed range in memory mode.
//
// Every image holds CMOS_HOB_IMAGE_ROOM entries laid out like the default table, so that
// the image keeps serving as that table: entry d (1 <= d < DefaultCount) belongs to the d-th
// register of the managed range that is not reserved, and the reserved registers follow, in
// the order of the reserved list, from entry DefaultCount on. The low byte of an entry is
// the register's value.
#pragma once

#include "pi/ppi/cmos_services.h"

namespace cmos {

// True when Register equals one of List[1] .. List[Count - 1].
bool InList(const UINT16* List, UINT16 Count, UINT16 Register);
// In the preserved list or the reserved list.
bool InEitherList(const CmosServices* This, UINT16 Register);

// A list's registers below 256 as bits, so that a loop over the managed range reads the
// list once instead of once a register.
struct RegisterSet {
  const UINT16* List;
  UINT16 Count;
  UINT32 Bits[8];
};
RegisterSet MakeRegisterSet(const UINT16* List, UINT16 Count);
// InList(Set.List, Set.Count, Register).
bool InSet(const RegisterSet& Set, UINT16 Register);

// The image entry of Register; false when Register lies outside the managed range or its
// entry would lie outside the image (a default table too short for the range).
bool ImageEntry(const CmosServices* This, UINT16 Register, UINT32* Entry);

// A writable copy of the current table in a pool block of its own, tagged so that it can be
// found again once the HOB list has moved (FindMovedImage). Null when there is no pool.
UINT16* AllocateImage(CmosServices* This);
// After the move to permanent memory: when DefaultTable still names a pool copy in the list
// left behind, points it at that copy's place in the live list (the last tagged block).
void FindMovedImage(CmosServices* This);

// True when DefaultTable is a copy that may be written: the CMOS HOB's or one in the pool of
// the current HOB list.
bool HasWritableImage(const CmosServices* This);

}  // namespace cmos
