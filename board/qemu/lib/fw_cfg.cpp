#include "board/qemu/lib/fw_cfg.h"

#include "pi/ppi/cpu_io.h"

namespace board {

namespace {

constexpr UINT16 kSelectorPort = 0x510;
constexpr UINT16 kDataPort = 0x511;
constexpr UINT16 kDmaHighPort = 0x514;
constexpr UINT16 kDmaLowPort = 0x518;
constexpr UINT16 kSignatureItem = 0x0000;
constexpr UINT16 kIdItem = 0x0001;
constexpr UINT16 kDirectoryItem = 0x0019;
constexpr UINT32 kSignatureQemu = 0x554D4551;  // "QEMU" read as a little-endian dword
constexpr UINT32 kIdDma = 1u << 1;
constexpr UINT32 kDmaError = 1u << 0;
constexpr UINT32 kDmaRead = 1u << 1;
constexpr UINT32 kDmaSelect = 1u << 3;
constexpr UINT32 kNameSize = 56;
// File items take the selectors from 0x0020 up to the last one the device's 14-bit selector
// field can name: no directory lists more files, whatever its count says.
constexpr UINT32 kMostFiles = 0x4000 - 0x20;

// The device's multi-byte fields are big-endian, except the signature and the ID item.
UINT32 SwapBytes32(UINT32 Value) {
  return (Value >> 24) | ((Value >> 8) & 0xFF00u) | ((Value << 8) & 0xFF0000u) | (Value << 24);
}
UINT16 SwapBytes16(UINT16 Value) { return (UINT16)((Value >> 8) | (Value << 8)); }

struct DmaAccess {
  UINT32 Control;
  UINT32 Length;
  UINT32 AddressHigh;
  UINT32 AddressLow;
};

const EFI_PEI_CPU_IO_PPI* CpuIo(const EFI_PEI_SERVICES** PeiServices) { return (*PeiServices)->CpuIo; }

void Select(const EFI_PEI_SERVICES** PeiServices, UINT16 Item) {
  CpuIo(PeiServices)->IoWrite16(PeiServices, CpuIo(PeiServices), kSelectorPort, Item);
}

// Reads Size bytes at the device's current position in the selected item.
void ReadBytes(const EFI_PEI_SERVICES** PeiServices, VOID* Buffer, UINT32 Size) {
  if (Size != 0) CpuIo(PeiServices)->Io.Read(PeiServices, CpuIo(PeiServices), EfiPeiCpuIoWidthFifoUint8, kDataPort, Size, Buffer);
}

UINT32 ReadDword(const EFI_PEI_SERVICES** PeiServices, UINT16 Item) {
  UINT32 value = 0;
  Select(PeiServices, Item);
  ReadBytes(PeiServices, &value, sizeof value);
  return value;
}

bool Present(const EFI_PEI_SERVICES** PeiServices) { return ReadDword(PeiServices, kSignatureItem) == kSignatureQemu; }

bool NameEquals(const char* Stored, const char* Name) {
  for (UINT32 i = 0; i < kNameSize; i++) {
    if (Stored[i] != Name[i]) return false;
    if (Name[i] == 0) return true;
  }
  return false;
}

// The device reads the 16-byte request (big-endian fields) once its low address is written,
// and clears Control when done; under QEMU the transfer is complete before the write returns,
// so the poll ends at once.
EFI_STATUS ReadByDma(const EFI_PEI_SERVICES** PeiServices, UINT16 Selector, VOID* Buffer, UINT32 Size) {
  volatile DmaAccess request = {SwapBytes32(((UINT32)Selector << 16) | kDmaSelect | kDmaRead), SwapBytes32(Size), 0,
                                SwapBytes32((UINT32)(UINTN)Buffer)};
  const EFI_PEI_CPU_IO_PPI* io = CpuIo(PeiServices);
  io->IoWrite32(PeiServices, io, kDmaHighPort, 0);
  io->IoWrite32(PeiServices, io, kDmaLowPort, SwapBytes32((UINT32)(UINTN)&request));
  UINT32 control;
  do {
    control = SwapBytes32(request.Control);
  } while ((control & ~kDmaError) != 0);
  return (control & kDmaError) ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

}  // namespace

EFI_STATUS FwCfgFindFile(const EFI_PEI_SERVICES** PeiServices, const char* Name, FwCfgFile* File) {
  if (CpuIo(PeiServices) == nullptr) return EFI_NOT_READY;
  if (!Present(PeiServices)) return EFI_NOT_FOUND;
  UINT32 count = SwapBytes32(ReadDword(PeiServices, kDirectoryItem));
  if (count > kMostFiles) count = kMostFiles;
  // Each entry: size (be32), selector (be16), reserved (u16), name (56 bytes, NUL-padded).
  for (UINT32 i = 0; i < count; i++) {
    struct {
      UINT32 Size;
      UINT16 Selector;
      UINT16 Reserved;
      char Name[kNameSize];
    } entry;
    ReadBytes(PeiServices, &entry, sizeof entry);
    if (NameEquals(entry.Name, Name)) {
      File->Selector = SwapBytes16(entry.Selector);
      File->Size = SwapBytes32(entry.Size);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS FwCfgRead(const EFI_PEI_SERVICES** PeiServices, UINT16 Selector, VOID* Buffer, UINT32 Size) {
  if (CpuIo(PeiServices) == nullptr) return EFI_NOT_READY;
  if ((ReadDword(PeiServices, kIdItem) & kIdDma) != 0) return ReadByDma(PeiServices, Selector, Buffer, Size);
  Select(PeiServices, Selector);
  ReadBytes(PeiServices, Buffer, Size);
  return EFI_SUCCESS;
}

}  // namespace board
