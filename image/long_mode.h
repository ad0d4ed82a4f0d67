// The hand-off to the 64-bit DXE core: identity page tables, then long mode.
#pragma once

#include "pi/services.h"

// SizeOfMemorySpace of the first CPU HOB after the list's first HOB, else
// DEFAULT_PHYSICAL_ADDRESS_BITS.
UINT8 HandOffAddressBits(const VOID* HobList);

// CPUID 0x80000001 EDX bit 26, read only when the processor has that leaf.
BOOLEAN ProcessorHasOneGbPages();

// Builds the page tables in EfiACPIMemoryNVS pages and enters the DXE core at EntryPoint
// with HobList as its argument. Returns only when no switch was attempted, after reporting
// SC_DXE_HANDOFF_FAILED: EFI_UNSUPPORTED when the address width lies outside 32..48, or
// AllocatePages's failure (EFI_OUT_OF_RESOURCES also for pages above 4 GiB).
EFI_STATUS HandOffToDxeCore(const EFI_PEI_SERVICES** PeiServices, UINT32 EntryPoint, VOID* HobList);
