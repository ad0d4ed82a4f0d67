// The hand-off to the 64-bit DXE core: identity page tables, then long mode.
#pragma once

#include "pi/services.h"

// SizeOfMemorySpace of the first CPU HOB after the list's first HOB, else
// DEFAULT_PHYSICAL_ADDRESS_BITS.
UINT8 HandOffAddressBits(const VOID* HobList);

// CPUID 0x80000001 EDX bit 26, read only when the processor has that leaf.
BOOLEAN ProcessorHasOneGbPages();

// Sizes the identity page tables for the CPU HOB's width (a width above 48 bits is mapped as
// 48), allocates them in EfiACPIMemoryNVS pages and writes them. The DXE IPL builds them
// before it describes the DXE core, so that a hand-off that cannot be made is refused while
// nothing of it exists. Returns EFI_SUCCESS with *PageTables set; otherwise, after reporting
// SC_DXE_HANDOFF_FAILED: EFI_UNSUPPORTED for a width below 32, AllocatePages's failure, or
// EFI_OUT_OF_RESOURCES for pages above 4 GiB.
EFI_STATUS BuildHandOffPageTables(const EFI_PEI_SERVICES** PeiServices, UINT32* PageTables);

// Enters the DXE core at EntryPoint in long mode on the tables at PageTables, with HobList as
// its argument.
[[noreturn]] void HandOffToDxeCore(UINT32 PageTables, UINT32 EntryPoint, VOID* HobList);
