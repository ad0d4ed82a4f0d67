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

// The range of the list that starts with the hand-off HOB at HobList: up to the end of its
// end HOB (EfiEndOfHobList + 8), cut at EfiFreeMemoryBottom when that lies lower. A list
// whose end lies below its start, or beyond the address space, gives an empty range.
HobRange HobRangeOf(const VOID* HobList);

// The HOB at Hob lies whole in the range: its header 8-byte aligned inside it and, unless it
// is the end HOB (whose length nothing reads), a length of at least 8, a multiple of 8, that
// ends inside it.
bool HobLiesInRange(const HobRange& Range, const VOID* Hob);

// The HOB after *Hob whatever its type: EFI_SUCCESS with *Hob moved to it; EFI_NOT_FOUND
// (*Hob unchanged) at the end HOB; EFI_VOLUME_CORRUPTED when *Hob or the next HOB does not
// lie whole in the range (a length below 8, not a multiple of 8, or reaching past the end).
// A HOB a walk returns lies whole in the range, so its HobLength bytes may be read.
EFI_STATUS NextHobInRange(const HobRange& Range, VOID** Hob);

// The next HOB of Type after *Hob: EFI_SUCCESS, EFI_NOT_FOUND (the end HOB came first) or
// EFI_VOLUME_CORRUPTED (the walk would have left the list); *Hob moves only on success.
EFI_STATUS NextHobOfTypeInRange(const HobRange& Range, UINT16 Type, VOID** Hob);

// The next GUID-extension HOB named Guid, long enough to hold its name, after *Hob; the
// statuses of NextHobOfTypeInRange.
EFI_STATUS NextGuidHobInRange(const HobRange& Range, const EFI_GUID* Guid, VOID** Hob);
