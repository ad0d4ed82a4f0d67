// The hand-off checks that read the HOB list, which RCX must already have been found to name.
#pragma once

#include "pi/base.h"

namespace dxe {

// The page tables (CR3) lie in an EfiACPIMemoryNVS allocation, and the identity map covers
// the HOB list, the flash, the top of low RAM and page 0, through tables inside that block.
bool CheckMappings(const VOID* HobList);

// The DXE core's module HOB names this image's file and entry point.
bool CheckModuleHob(const VOID* HobList, UINT64 EntryPoint);

}  // namespace dxe
