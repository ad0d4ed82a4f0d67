// EFI_PEI_CPU_IO_PPI.
#pragma once

#include "pi/services.h"

// Gives PEI code one table for reaching memory and I/O space, in two styles. The Read and Write
// pairs take a width, an address, a count and a buffer and return a status, so one call can move a
// run of units. The fixed-width functions move a single value and have no status to return, so a
// caller that must detect failure needs the first style. Both styles take the services pointer and
// the table itself.
typedef UINT32 EFI_PEI_CPU_IO_PPI_WIDTH;
#define EfiPeiCpuIoWidthUint8 0u
#define EfiPeiCpuIoWidthUint16 1u
#define EfiPeiCpuIoWidthUint32 2u
#define EfiPeiCpuIoWidthUint64 3u
// Bits 0-1 of a width give the unit size as a power of two and bits 2-3 give the mode. Width 6 has
// low bits 2, so 4-byte units, and mode 1, FIFO: the address stays put while the buffer advances.
#define EfiPeiCpuIoWidthFifoUint8 4u
#define EfiPeiCpuIoWidthFifoUint16 5u
#define EfiPeiCpuIoWidthFifoUint32 6u
#define EfiPeiCpuIoWidthFifoUint64 7u
// Fill widths do the reverse of FIFO: the address advances while the same buffer element is
// reused.
#define EfiPeiCpuIoWidthFillUint8 8u
#define EfiPeiCpuIoWidthFillUint16 9u
#define EfiPeiCpuIoWidthFillUint32 10u
#define EfiPeiCpuIoWidthFillUint64 11u
#define EfiPeiCpuIoWidthMaximum 12u

struct EFI_PEI_CPU_IO_PPI;
// Count is in units of Width, not bytes: 3 units at width 2 cover 12 bytes of Buffer.
typedef EFI_STATUS(EFIAPI* EFI_PEI_CPU_IO_PPI_IO_MEM)(const EFI_PEI_SERVICES** PeiServices,
                                                     const EFI_PEI_CPU_IO_PPI* This, EFI_PEI_CPU_IO_PPI_WIDTH Width,
                                                     UINT64 Address, UINTN Count, VOID* Buffer);
struct EFI_PEI_CPU_IO_PPI_ACCESS {
  EFI_PEI_CPU_IO_PPI_IO_MEM Read;
  EFI_PEI_CPU_IO_PPI_IO_MEM Write;
};
typedef UINT8(EFIAPI* EFI_PEI_CPU_IO_PPI_IO_READ8)(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64);
typedef UINT16(EFIAPI* EFI_PEI_CPU_IO_PPI_IO_READ16)(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64);
typedef UINT32(EFIAPI* EFI_PEI_CPU_IO_PPI_IO_READ32)(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64);
typedef uint64_t(EFIAPI* EFI_PEI_CPU_IO_PPI_IO_READ64)(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64);
typedef VOID(EFIAPI* EFI_PEI_CPU_IO_PPI_IO_WRITE8)(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64, UINT8);
typedef VOID(EFIAPI* EFI_PEI_CPU_IO_PPI_IO_WRITE16)(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64,
                                                   UINT16);
typedef VOID(EFIAPI* EFI_PEI_CPU_IO_PPI_IO_WRITE32)(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64,
                                                   UINT32);
typedef VOID(EFIAPI* EFI_PEI_CPU_IO_PPI_IO_WRITE64)(const EFI_PEI_SERVICES**, const EFI_PEI_CPU_IO_PPI*, UINT64,
                                                   UINT64);

// Memory accesses share the I/O signatures.
struct EFI_PEI_CPU_IO_PPI {
  EFI_PEI_CPU_IO_PPI_ACCESS Mem;
  EFI_PEI_CPU_IO_PPI_ACCESS Io;
  EFI_PEI_CPU_IO_PPI_IO_READ8 IoRead8;
  EFI_PEI_CPU_IO_PPI_IO_READ16 IoRead16;
  EFI_PEI_CPU_IO_PPI_IO_READ32 IoRead32;
  EFI_PEI_CPU_IO_PPI_IO_READ64 IoRead64;
  EFI_PEI_CPU_IO_PPI_IO_WRITE8 IoWrite8;
  EFI_PEI_CPU_IO_PPI_IO_WRITE16 IoWrite16;
  EFI_PEI_CPU_IO_PPI_IO_WRITE32 IoWrite32;
  EFI_PEI_CPU_IO_PPI_IO_WRITE64 IoWrite64;
  EFI_PEI_CPU_IO_PPI_IO_READ8 MemRead8;
  EFI_PEI_CPU_IO_PPI_IO_READ16 MemRead16;
  EFI_PEI_CPU_IO_PPI_IO_READ32 MemRead32;
  EFI_PEI_CPU_IO_PPI_IO_READ64 MemRead64;
  EFI_PEI_CPU_IO_PPI_IO_WRITE8 MemWrite8;
  EFI_PEI_CPU_IO_PPI_IO_WRITE16 MemWrite16;
  EFI_PEI_CPU_IO_PPI_IO_WRITE32 MemWrite32;
  EFI_PEI_CPU_IO_PPI_IO_WRITE64 MemWrite64;
};
#if defined(__i386__)
// Two pairs plus 16 single-value functions make 20 pointers, 80 bytes with 4-byte pointers;
// callers find a function by its position, so order matters.
static_assert(sizeof(EFI_PEI_CPU_IO_PPI) == 20 * 4, "20 members");
#endif
