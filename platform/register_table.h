// RegisterTablePpi and its init-list entry, the last of the pre-memory list.
#pragma once

#include "pi/ppi/register_table.h"

// (register AND NOT ClearBits) OR SetBits at Address, through the PCI configuration PPI in the
// services table's PciCfg slot.
//   EFI_NOT_AVAILABLE_YET when the slot is empty; otherwise the PPI's Modify status.
EFI_STATUS ModifyPciRegister(const EFI_PEI_SERVICES** PeiServices, UINT32 Width, UINT64 Address, UINT32 SetBits,
                             UINT32 ClearBits);

// Applies every byte entry at Base + Offset, whatever the entries before it returned.
// EFI_SUCCESS always (also for a null Table or Count 0, which change nothing).
EFI_STATUS EFIAPI ProgramByteRegisters(const EFI_PEI_SERVICES** PeiServices, const RegisterTablePpi* This,
                                       VOID* Unused, UINT64 Base, const ByteRegisterEntry* Table, UINT16 Count);

// Applies the entries at Base + Offset with Width, in order; the first failure stops the table.
// EFI_SUCCESS always (also for a null Table or Count 0, which change nothing).
EFI_STATUS EFIAPI ProgramRegisters(const EFI_PEI_SERVICES** PeiServices, const RegisterTablePpi* This, VOID* Unused,
                                   UINT64 Base, const RegisterEntry* Table, UINT16 Count, UINT32 Width);

// Pre-memory init-list entry: installs RegisterTablePpi. Returns the InstallPpi status.
EFI_STATUS EFIAPI InstallRegisterTablePpi(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);
