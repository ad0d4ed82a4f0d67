// The hand-off checks that read the HOB list, which RCX must already have been found to name.
#pragma once

#include "pi/base.h"

namespace dxe {

// The page tables (CR3, the block's first page) lie in an EfiACPIMemoryNVS allocation; the
// identity map covers the HOB list, the flash, the top of low RAM and page 0, through tables
// inside that block; and every entry of the tree is the one the CPU HOB's width asks for.
bool CheckMappings(const VOID* HobList);

}  // namespace dxe
