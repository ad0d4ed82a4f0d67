// The members of the CPU I/O PPI: I/O ports and physical memory, single or repeated.
//
// Addresses are 64-bit as published; an I/O address is a port in its low 16 bits and a
// memory address a flat pointer in its low 32 bits. 64-bit accesses are two dwords, low first.
#pragma once

#include "pi/ppi/cpu_io.h"

namespace cpu_io {

// Repeated accesses. FIFO widths (4-7) keep Address fixed, fill widths (8-11) keep Buffer
// fixed; a Width above 11 moves nothing. Return EFI_SUCCESS always.
EFI_STATUS EFIAPI MemRead(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_CPU_IO_PPI* This,
                          EFI_PEI_CPU_IO_PPI_WIDTH Width, UINT64 Address, UINTN Count, VOID* Buffer);
EFI_STATUS EFIAPI MemWrite(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_CPU_IO_PPI* This,
                           EFI_PEI_CPU_IO_PPI_WIDTH Width, UINT64 Address, UINTN Count, VOID* Buffer);
EFI_STATUS EFIAPI IoRead(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_CPU_IO_PPI* This,
                         EFI_PEI_CPU_IO_PPI_WIDTH Width, UINT64 Address, UINTN Count, VOID* Buffer);
EFI_STATUS EFIAPI IoWrite(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_CPU_IO_PPI* This,
                          EFI_PEI_CPU_IO_PPI_WIDTH Width, UINT64 Address, UINTN Count, VOID* Buffer);

UINT8 EFIAPI IoRead8(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address);
UINT16 EFIAPI IoRead16(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address);
UINT32 EFIAPI IoRead32(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address);
uint64_t EFIAPI IoRead64(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address);
VOID EFIAPI IoWrite8(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address, UINT8 Data);
VOID EFIAPI IoWrite16(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address, UINT16 Data);
VOID EFIAPI IoWrite32(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address, UINT32 Data);
VOID EFIAPI IoWrite64(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address, UINT64 Data);

UINT8 EFIAPI MemRead8(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address);
UINT16 EFIAPI MemRead16(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address);
UINT32 EFIAPI MemRead32(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address);
uint64_t EFIAPI MemRead64(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address);
VOID EFIAPI MemWrite8(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address, UINT8 Data);
VOID EFIAPI MemWrite16(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address, UINT16 Data);
VOID EFIAPI MemWrite32(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address, UINT32 Data);
VOID EFIAPI MemWrite64(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64 Address, UINT64 Data);

}  // namespace cpu_io
