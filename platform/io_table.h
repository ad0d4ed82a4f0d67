// Tables of I/O port writes, and the checked repeated port write they go through.
#pragma once

#include "pi/ppi/cpu_io.h"

// One port write: only the low 1, 2 or 4 bytes of Value (by Width) go out. Byte-packed: the
// Super I/O tables hold a hundred of them, in flash.
#pragma pack(push, 1)
struct IoWriteRecord {
  UINT16 Port;
  UINT32 Width;  // 0 = 8-bit, 1 = 16-bit, 2 = 32-bit
  UINT32 Value;
};
#pragma pack(pop)
static_assert(sizeof(IoWriteRecord) == 10, "IoWriteRecord is byte-packed");

// Count elements of 1 << (Width & 3) bytes from Buffer to the ports from Port on. The port
// stays put for the FIFO widths (4-7), the buffer for the fill widths (8-11).
//   EFI_SUCCESS            every element was written, one OUT each;
//   EFI_INVALID_PARAMETER  Count is 0, Width is above the fill widths or names 8-byte
//                          elements, Buffer is null, or Port + (Count - 1) x port step +
//                          element size would pass 0xFFFF
//                          (Port above 0xFFFF included); nothing is written.
EFI_STATUS IoWriteWidth(EFI_PEI_CPU_IO_PPI_WIDTH Width, UINT64 Port, UINTN Count, const VOID* Buffer);

// Writes Count records in order; the first failure stops the table.
//   EFI_SUCCESS; EFI_INVALID_PARAMETER for a null table or Count 0, or the failure of the
//   record that could not be written (the records before it are written).
EFI_STATUS WriteIoTable(const IoWriteRecord* Table, UINTN Count);
