#include "board/qemu/lib/fw_cfg.h"

#include "core/processor.h"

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

void Select(UINT16 Item) { PortWrite16(kSelectorPort, Item); }

// Reads Size bytes at the device's current position in the selected item, with one string
// input rather than a call and a port read a byte.
void ReadBytes(VOID* Buffer, UINT32 Size) { PortReadString8(kDataPort, static_cast<UINT8*>(Buffer), Size); }

UINT32 ReadDword(UINT16 Item) {
  UINT32 value = 0;
  Select(Item);
  ReadBytes(&value, sizeof value);
  return value;
}

bool Present() { return ReadDword(kSignatureItem) == kSignatureQemu; }

bool NameEquals(const char* Stored, const char* Name) {
  for (UINT32 i = 0; i < kNameSize; i++) {
    if (Stored[i] != Name[i]) return false;
    if (Name[i] == 0) return true;
  }
  return false;
}

// The device reads the 16-byte request (big-endian fields) once its low address is written,
// and clears Control when done; under QEMU the transfer is complete before the write returns,
// so the poll ends at once. Without kDmaSelect in Control the read goes on where the
// selected item's last read stopped.
EFI_STATUS Dma(UINT32 Control, VOID* Buffer, UINT32 Size) {
  const UINT64 to = (UINTN)Buffer;
  volatile DmaAccess request = {SwapBytes32(Control), SwapBytes32(Size), SwapBytes32((UINT32)(to >> 32)),
                                SwapBytes32((UINT32)to)};
  const UINT64 at = (UINTN)&request;
  PortWrite32(kDmaHighPort, SwapBytes32((UINT32)(at >> 32)));
  PortWrite32(kDmaLowPort, SwapBytes32((UINT32)at));
  UINT32 control;
  do {
    control = SwapBytes32(request.Control);
  } while ((control & ~kDmaError) != 0);
  return (control & kDmaError) ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

bool DmaOffered() { return (ReadDword(kIdItem) & kIdDma) != 0; }

struct DirectoryEntry {
  UINT32 Size;
  UINT16 Selector;
  UINT16 Reserved;
  char Name[kNameSize];
};
static_assert(sizeof(DirectoryEntry) == 64, "a directory entry is 64 bytes");

// Entries are read a batch at a time: by DMA one request a batch, else through the data port.
constexpr UINT32 kBatch = 8;

EFI_STATUS ReadEntries(bool ByDma, DirectoryEntry* Entries, UINT32 Count) {
  const UINT32 size = Count * (UINT32)sizeof(DirectoryEntry);
  if (ByDma) return Dma(kDmaRead, Entries, size);
  ReadBytes(Entries, size);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS FwCfgFindFile(const char* Name, FwCfgFile* File) {
  if (!Present()) return EFI_NOT_FOUND;
  const bool byDma = DmaOffered();  // asked before the directory is selected: it selects too
  UINT32 count = SwapBytes32(ReadDword(kDirectoryItem));
  if (count > kMostFiles) count = kMostFiles;
  DirectoryEntry entries[kBatch];
  for (UINT32 first = 0; first < count; first += kBatch) {
    const UINT32 n = count - first < kBatch ? count - first : kBatch;
    if (ReadEntries(byDma, entries, n) != EFI_SUCCESS) return EFI_DEVICE_ERROR;
    for (UINT32 i = 0; i < n; i++) {
      if (!NameEquals(entries[i].Name, Name)) continue;
      File->Selector = SwapBytes16(entries[i].Selector);
      File->Size = SwapBytes32(entries[i].Size);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS FwCfgRead(UINT16 Selector, VOID* Buffer, UINT32 Size) {
  if (DmaOffered()) return Dma(((UINT32)Selector << 16) | kDmaSelect | kDmaRead, Buffer, Size);
  Select(Selector);
  ReadBytes(Buffer, Size);
  return EFI_SUCCESS;
}

}  // namespace board
