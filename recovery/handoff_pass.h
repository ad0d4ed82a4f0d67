// The hand-off pass over the flash layout table, which decides the volumes DXE sees.
#pragma once

#include "pi/services.h"

// Without Image: the pass over the boot firmware volume's table. With Image (a 16 MiB flash
// image in memory): the pass over the table found in that image.
// Returns EFI_SUCCESS, or EFI_NOT_FOUND when Image holds no layout table.
EFI_STATUS HandOffVolumePass(const VOID* Image, const EFI_PEI_SERVICES** PeiServices);
