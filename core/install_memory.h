// The switch from temporary RAM to permanent memory.
#pragma once

#include "pi/services.h"

// Most of the given memory the new stack may take.
#define STACK_SIZE_CAP 0x100000ull

// InstallPeiMemory: carves the new stack (half the memory, at most STACK_SIZE_CAP) from
// MemoryBegin, copies the HOB list right above it, rebases the PPI table and the loaded-image
// descriptor, records the stack and raises the migration flag. Memory that reaches past
// 4 GiB is used up to 4 GiB only. A second call also reports
// 0x40000002 / 0x030F8003 and then does the same.
// Returns EFI_SUCCESS, or EFI_OUT_OF_RESOURCES with nothing changed when the memory cannot
// hold the stack and the copied list below 4 GiB.
EFI_STATUS EFIAPI InstallPeiMemory(const EFI_PEI_SERVICES** PeiServices, EFI_PHYSICAL_ADDRESS MemoryBegin,
                                   UINT64 MemoryLength);

// Rebases the PPI-table slots whose descriptors lay in the list that started at OldStart
// (up to that list's free-memory bottom), and those descriptors' GUID and PPI pointers that
// lay there; notification routines are code and stay where they are.
void ShiftPpiPointers(const EFI_PEI_SERVICES** PeiServices, UINTN OldStart, UINTN NewStart);
