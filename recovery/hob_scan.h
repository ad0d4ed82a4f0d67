// The volume and capsule HOB searches of the layout passes, on the core's bounded walk
// (core/hob_range.h): a HOB is taken only when it lies whole in the list, so a damaged length
// ends the walk instead of leading it into whatever memory follows.
#pragma once

#include "pi/hob.h"
#include "pi/services.h"

// The next HOB of Type after Hob (the hand-off HOB starts a walk) that is at least
// MinLength bytes long; shorter ones of that type are passed over. Null at the end.
EFI_HOB_GENERIC_HEADER* NextListedHob(const EFI_HOB_HANDOFF_INFO_TABLE* Handoff, VOID* Hob, UINT16 Type,
                                      UINT16 MinLength);

// The hand-off HOB through GetHobList, or null when the service fails.
EFI_HOB_HANDOFF_INFO_TABLE* HandoffHob(const EFI_PEI_SERVICES** PeiServices);
