// The flash layout table: a FREEFORM file in the boot firmware volume listing the volumes of
// the flash and when each is made known.
#pragma once

#include "pi/guid.h"

PI_GUID(FLASH_LAYOUT_FILE_GUID, 0x0DCA793A, 0xEA96, 0x42D8, 0xBD, 0x7B, 0xDC, 0x7F, 0x68, 0x4E, 0x38, 0xC1);
PI_GUID(FLASH_LAYOUT_SECTION_GUID, 0x88A15A4F, 0x977D, 0x4682, 0xB1, 0x7C, 0xDA, 0x1F, 0x31, 0x6C, 0x1F, 0x32);
// The GUID HOB that hands the table used at the end of PEI to the later phases.
PI_GUID(FLASH_LAYOUT_HOB_GUID, 0xD7642443, 0x87B7, 0x4832, 0x96, 0x07, 0x0E, 0x1E, 0xA8, 0x1C, 0x1D, 0x86);

// Offset of the first FlashLayoutEntry from the start of the layout file: the file header,
// the freeform section header and its sub-type GUID.
#define FLASH_LAYOUT_TABLE_OFFSET 44u

#define FV_PUBLISH_PRE_MEMORY 0x02u
#define FV_PUBLISH_POST_MEMORY 0x04u
#define FV_PUBLISH_FOR_DXE 0x08u
#define FV_COPY_TO_MEMORY 0x20u
#define FV_NO_RECOVERY_ON_ERROR 0x80u
#define FV_PUBLISH_NESTED 0x100u

// One volume of the flash; the table ends with an entry whose Size is 0.
struct FlashLayoutEntry {
  UINT64 BaseAddress;  // run-time address of the volume header
  UINT32 ImageOffset;  // offset of the volume in a complete flash image
  UINT32 Size;
  UINT32 Reserved;
  UINT32 Flags;
};

static_assert(sizeof(FlashLayoutEntry) == 24, "FlashLayoutEntry");
static_assert(offsetof(FlashLayoutEntry, ImageOffset) == 8, "ImageOffset");
static_assert(offsetof(FlashLayoutEntry, Size) == 12, "Size");
static_assert(offsetof(FlashLayoutEntry, Flags) == 20, "Flags");
