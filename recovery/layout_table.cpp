#include "recovery/layout_table.h"

#include "core/mem.h"
#include "pi/firmware_file.h"

EFI_STATUS ReadLayoutTable(const UINT8* File, UINT32 FileLength, LayoutTable* Table) {
  if (FileLength < FLASH_LAYOUT_TABLE_OFFSET + sizeof(FlashLayoutEntry)) return EFI_VOLUME_CORRUPTED;
  const UINT32 room = (FileLength - FLASH_LAYOUT_TABLE_OFFSET) / sizeof(FlashLayoutEntry);
  const UINT8* first = File + FLASH_LAYOUT_TABLE_OFFSET;
  for (UINT32 i = 0; i < room; i++) {
    // The file sits at any multiple of 4 in an image, so the Size field is read as bytes
    // (one unaligned load on this processor, not a call per entry).
    UINT32 size = 0;
    __builtin_memcpy(&size, first + i * sizeof(FlashLayoutEntry) + offsetof(FlashLayoutEntry, Size), sizeof(size));
    if (size == 0) {
      Table->Entries = reinterpret_cast<const FlashLayoutEntry*>(first);
      Table->Count = i;
      return EFI_SUCCESS;
    }
  }
  return EFI_VOLUME_CORRUPTED;
}

EFI_STATUS FindFlashLayoutTable(const EFI_PEI_SERVICES** PeiServices, LayoutTable* Table) {
  EFI_PEI_FV_HANDLE boot = nullptr;
  EFI_STATUS status = (*PeiServices)->FfsFindNextVolume(PeiServices, 0, &boot);
  if (EfiError(status)) return status;
  EFI_PEI_FILE_HANDLE file = nullptr;
  for (;;) {
    // The walk is the core's: it stops at the end of the volume, so this loop does too.
    status = (*PeiServices)->FfsFindNextFile(PeiServices, EFI_FV_FILETYPE_FREEFORM, boot, &file);
    if (EfiError(status)) return status;
    if (CompareBytes(file, &FLASH_LAYOUT_FILE_GUID, sizeof(EFI_GUID)) == 0) break;
  }
  const auto* header = static_cast<const UnalignedFfsFileHeader*>(file);
  return ReadLayoutTable(static_cast<const UINT8*>(file), FfsFileSize(header), Table);
}
