// Port writes from tables, checked against the end of the I/O space before the first OUT.
#include "platform/io_table.h"

#include "core/processor.h"

namespace {

// The end of the last access (its last port + 1) may not pass this port.
constexpr UINT64 kIoSpaceEnd = 0xFFFF;

// True when Count elements of Size bytes, the port advancing by Step, end at or below
// kIoSpaceEnd. Worked out from the room left, so that no product or sum can wrap.
bool FitsInIoSpace(UINT64 Port, UINT32 Size, UINT32 Step, UINTN Count) {
  if (Port > kIoSpaceEnd || kIoSpaceEnd - Port < Size) return false;
  if (Step == 0) return true;
  // How far the last element may start beyond Port; below 64 KiB, so a 32-bit division does.
  UINT32 room = (UINT32)(kIoSpaceEnd - Size - Port);
  return (UINT64)(Count - 1) <= room / Step;
}

void WriteElement(UINT16 Port, UINT32 Size, const UINT8* From) {
  switch (Size) {
    case 1: PortWrite8(Port, From[0]); break;
    case 2: PortWrite16(Port, (UINT16)(From[0] | From[1] << 8)); break;
    default: PortWrite32(Port, From[0] | From[1] << 8 | From[2] << 16 | (UINT32)From[3] << 24); break;
  }
}

}  // namespace

EFI_STATUS IoWriteWidth(EFI_PEI_CPU_IO_PPI_WIDTH Width, UINT64 Port, UINTN Count, const VOID* Buffer) {
  if (Count == 0 || Buffer == nullptr || Width > EfiPeiCpuIoWidthFillUint64) return EFI_INVALID_PARAMETER;
  UINT32 size = 1u << (Width & 3);
  if (size == 8) return EFI_INVALID_PARAMETER;
  bool fifo = Width >= EfiPeiCpuIoWidthFifoUint8 && Width <= EfiPeiCpuIoWidthFifoUint64;
  bool fill = Width >= EfiPeiCpuIoWidthFillUint8;
  UINT32 portStep = fifo ? 0 : size;
  if (!FitsInIoSpace(Port, size, portStep, Count)) return EFI_INVALID_PARAMETER;
  const UINT8* from = static_cast<const UINT8*>(Buffer);
  UINT32 port = (UINT32)Port;
  for (UINTN i = 0; i < Count; ++i) {
    WriteElement((UINT16)port, size, from);
    port += portStep;
    if (!fill) from += size;
  }
  return EFI_SUCCESS;
}

EFI_STATUS WriteIoTable(const IoWriteRecord* Table, UINTN Count) {
  if (Table == nullptr || Count == 0) return EFI_INVALID_PARAMETER;
  for (UINTN i = 0; i < Count; ++i) {
    EFI_STATUS status = IoWriteWidth(Table[i].Width, Table[i].Port, 1, &Table[i].Value);
    if (EfiError(status)) return status;
  }
  return EFI_SUCCESS;
}
