// The layout table inside a recovery image.
#pragma once

#include "recovery/layout_table.h"

// Scans the RECOVERY_IMAGE_SIZE bytes at Image downward, in steps of 4, for the start of a
// layout file: its name FLASH_LAYOUT_FILE_GUID with FLASH_LAYOUT_SECTION_GUID 28 bytes on.
// The scan starts at the highest place that leaves room for the file's 44 bytes and one
// entry, and the file's own size (cut at the image's end) bounds its table; a place whose
// table is not terminated there is passed over.
//   EFI_SUCCESS with *Table; EFI_NOT_FOUND
EFI_STATUS FindFlashLayoutInImage(const VOID* Image, LayoutTable* Table);
