// The one check every volume of the layout table passes before anything reads into it.
#pragma once

#include "pi/firmware_volume.h"
#include "pi/flash_layout.h"

// True when the entry names a volume header that can be read and walked: it lies below
// 4 GiB with its Size (which holds at least the header), carries the "_FVH" signature, and
// its FvLength, which bounds every walk over its files, does not exceed Size. *Header receives a copy of the header, whatever the entry's
// alignment.
bool ReadVolumeHeader(const FlashLayoutEntry* Entry, EFI_FIRMWARE_VOLUME_HEADER* Header);

// The 16-byte name at ExtHeaderOffset of the volume at Base, when the offset is not 0 and the
// name lies inside the volume's FvLength; otherwise null.
const EFI_GUID* VolumeExtName(const VOID* Base, const EFI_FIRMWARE_VOLUME_HEADER* Header);
