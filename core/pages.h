// Page allocation from the top of permanent memory.
#pragma once

#include "pi/hob.h"
#include "pi/services.h"

#define EFI_PAGE_SIZE 0x1000u

// AllocatePages: carves Pages 4 KiB pages downward from the top of free memory, which is
// first aligned down to 4 KiB, and records them (with the bytes the alignment cut off) in
// a memory allocation HOB of MemoryType.
// Returns EFI_SUCCESS with the base in *Memory; EFI_NOT_AVAILABLE_YET before permanent
// memory; EFI_OUT_OF_RESOURCES when the pages and their HOB do not fit in free memory or
// their size does not fit in 32 bits (the alignment of the top stays).
EFI_STATUS EFIAPI AllocatePages(const EFI_PEI_SERVICES** PeiServices, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                EFI_PHYSICAL_ADDRESS* Memory);
