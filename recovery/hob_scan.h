// The volume and capsule HOB searches of the layout passes, on the core's bounded walk
// (core/hob_range.h): a HOB is taken only when it lies whole in the list, so a damaged length
// ends the walk instead of leading it into whatever memory follows.
#pragma once

#include "core/hob_range.h"
#include "pi/hob.h"
#include "pi/services.h"

// The next HOB of Type after Hob (the range's start, the hand-off HOB, starts a walk) that
// is at least MinLength bytes long; shorter ones of that type are passed over. Null at the end.
EFI_HOB_GENERIC_HEADER* NextListedHob(const HobRange& Range, VOID* Hob, UINT16 Type, UINT16 MinLength);

// The range of the list GetHobList gives, taken once for a whole walk; an empty range, in
// which every walk ends at once, when the service fails.
HobRange ListedRange(const EFI_PEI_SERVICES** PeiServices);
