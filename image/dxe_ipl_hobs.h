// The HOBs the DXE IPL adds for the DXE core: its module HOB and the memory-type table.
#pragma once

#include "pi/dxe_handoff.h"
#include "pi/hob.h"
#include "pi/services.h"

// The largest memory-type table taken from a variable.
#define MEMORY_TYPE_VARIABLE_MAX 120u

// The built-in memory-type table, 8 entries ending with type 14.
extern const EFI_MEMORY_TYPE_INFORMATION DEFAULT_MEMORY_TYPE_INFORMATION[8];

// Appends the DXE core's memory allocation module HOB (72 bytes).
// Returns EFI_SUCCESS, or CreateHob's failure (nothing written then).
EFI_STATUS BuildDxeCoreModuleHob(const EFI_PEI_SERVICES** PeiServices, UINT64 ImageAddress, UINT64 ImageSize,
                                 EFI_MEMORY_TYPE MemoryType, const EFI_GUID* ModuleName, UINT64 EntryPoint);

// GetVariable of instance 0 of the Variable2 PPI, with the same arguments.
// Returns LocatePpi's failure when there is none, otherwise GetVariable's status.
EFI_STATUS GetVariableViaPpi(const EFI_PEI_SERVICES** PeiServices, const CHAR16* VariableName,
                             const EFI_GUID* VendorGuid, UINT32* Attributes, UINTN* DataSize, VOID* Data);

// Marks every memory-type GUID HOB of the list unused, so that DXE sees only the IPL's.
void WithdrawMemoryTypeHobs(const EFI_PEI_SERVICES** PeiServices);

// Appends the memory-type HOB: the table of "PreviousMemoryTypeInformation" on an S4
// resume, of "MemoryTypeInformation" otherwise, or the built-in table when the variable
// cannot be read or is larger than MEMORY_TYPE_VARIABLE_MAX. Returns EFI_SUCCESS, or
// CreateHob's failure (no HOB made).
EFI_STATUS BuildMemoryTypeHob(const EFI_PEI_SERVICES** PeiServices, EFI_BOOT_MODE BootMode);
