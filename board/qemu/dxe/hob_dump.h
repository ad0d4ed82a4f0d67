// The HOB list as DXE sees it, one decoded line per HOB.
#pragma once

#include "pi/base.h"

namespace dxe {

// Prints every HOB from the hand-off HOB at HobList to the end HOB. The walk stays inside
// the end the hand-off HOB records and stops at a HOB whose length does not lead to a next
// one there; it returns false then (the damage is printed), true when the end HOB is reached.
bool DumpHobList(const VOID* HobList);

}  // namespace dxe
