// Walks over the HOB list. Neither returns the HOB it starts from, so a walk can start at
// the hand-off HOB and a second call from a result finds the next one. Both walk the live
// list only (the running core's, found through the services anchor) and end at its
// free-memory bottom, or at a HOB whose length is below 8, no multiple of 8 or runs past
// that bottom: such a HOB is neither returned nor stepped over.
#pragma once

#include "pi/hob.h"
#include "pi/status.h"

// The next HOB of Type after *Hob: EFI_SUCCESS with *Hob moved to it; EFI_NOT_FOUND (with
// *Hob unchanged) when the end HOB or an unsound HOB comes first, *Hob is the end HOB or
// lies outside the live list;
// EFI_INVALID_PARAMETER when Hob is NULL.
EFI_STATUS NextHobOfType(UINT16 Type, VOID** Hob);
// The next GUID-extension HOB named Guid after *Hob: EFI_SUCCESS, EFI_NOT_FOUND (with *Hob
// unchanged) or EFI_INVALID_PARAMETER when Guid or Hob is NULL.
EFI_STATUS NextGuidHob(const EFI_GUID* Guid, VOID** Hob);
