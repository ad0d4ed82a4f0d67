// PCI configuration access over the 0xCF8/0xCFC mechanism, through the CPU I/O PPI.
//
// Every port access goes through the CPU I/O interface in the services table's CpuIo slot
// at the time of the call. Only segment 0 and the first 256 bytes of each function are
// reachable; the ExtendedRegister bits of an address are ignored.
#pragma once

#include "pi/ppi/pci_cfg2.h"

#define PCI_CONFIG_ADDRESS_PORT 0xCF8u
#define PCI_CONFIG_DATA_PORT 0xCFCu

namespace pci_cfg {

// The dword for port 0xCF8. A Device above 31 spills into the bus bits, a Function above 7
// loses its upper bits, and Register bits 0-1 are carried by the data port instead.
UINT32 ConfigAddressDword(UINT64 Address);

// Read, Write, Modify:
//   EFI_SUCCESS            the access was made;
//   EFI_INVALID_PARAMETER  Width is not one of the four widths (0-3), or Address is not aligned
//                          to the access (64-bit accesses need dword alignment); nothing is touched;
//   EFI_NOT_READY          the CpuIo slot is empty (after the move to memory, before its refill).
EFI_STATUS EFIAPI Read(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_PCI_CFG2_PPI* This,
                       EFI_PEI_PCI_CFG_PPI_WIDTH Width, UINT64 Address, VOID* Buffer);
EFI_STATUS EFIAPI Write(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_PCI_CFG2_PPI* This,
                        EFI_PEI_PCI_CFG_PPI_WIDTH Width, UINT64 Address, VOID* Buffer);
// Clears ClearBits, then sets SetBits, both read with the access width; returns the status
// of the read or, once that succeeded, of the write back.
EFI_STATUS EFIAPI Modify(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_PCI_CFG2_PPI* This,
                         EFI_PEI_PCI_CFG_PPI_WIDTH Width, UINT64 Address, VOID* SetBits, VOID* ClearBits);

}  // namespace pci_cfg
