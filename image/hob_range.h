// Walks over a HOB list that never leave it. The list is outside input (any module can write
// into it), so every step is checked against the end its hand-off HOB records instead of
// trusting each HOB's length to lead to an end HOB.
#pragma once

#include "pi/hob.h"
#include "pi/status.h"

struct HobRange {
  UINTN Start;  // the hand-off HOB
  UINTN End;    // one past the end HOB
};

// The range of the list that starts with the hand-off HOB at HobList. A list whose end lies
// below its start, or beyond the address space, gives an empty range (End == Start).
HobRange HobRangeOf(const VOID* HobList);

// The HOB after *Hob whatever its type: EFI_SUCCESS with *Hob moved to it; EFI_NOT_FOUND
// (*Hob unchanged) at the end HOB; EFI_VOLUME_CORRUPTED when *Hob's length is below 8 or
// leads out of the range, or the next header does not fit in it.
EFI_STATUS NextHobInRange(const HobRange& Range, VOID** Hob);

// The next HOB of Type after *Hob: EFI_SUCCESS, EFI_NOT_FOUND (the end HOB came first) or
// EFI_VOLUME_CORRUPTED (the walk would have left the list); *Hob moves only on success.
EFI_STATUS NextHobOfTypeInRange(const HobRange& Range, UINT16 Type, VOID** Hob);

// The next GUID-extension HOB named Guid, long enough to hold its name, after *Hob; the
// statuses of NextHobOfTypeInRange.
EFI_STATUS NextGuidHobInRange(const HobRange& Range, const EFI_GUID* Guid, VOID** Hob);
