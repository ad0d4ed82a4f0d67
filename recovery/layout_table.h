// The flash layout table: where it is, and how far it may be read.
#pragma once

#include "pi/flash_layout.h"
#include "pi/services.h"

// A table checked to end inside its file: Count entries, then the terminating entry.
struct LayoutTable {
  const FlashLayoutEntry* Entries;
  UINT32 Count;
};

// Checks the FileLength bytes of a layout file at File: the table 44 bytes in must reach its
// terminating entry (Size 0) before the file ends. The sub-type GUID is not looked at.
// EFI_SUCCESS with *Table; EFI_VOLUME_CORRUPTED when the file is too short for one entry or
// the table runs to the end of the file unterminated.
EFI_STATUS ReadLayoutTable(const UINT8* File, UINT32 FileLength, LayoutTable* Table);

// The table of the layout file in the boot firmware volume (the first FREEFORM file named
// FLASH_LAYOUT_FILE_GUID).
// EFI_SUCCESS; the failure of FfsFindNextVolume or of the file walk; EFI_VOLUME_CORRUPTED
// from ReadLayoutTable.
EFI_STATUS FindFlashLayoutTable(const EFI_PEI_SERVICES** PeiServices, LayoutTable* Table);
