// The hand-off pass over the flash layout table, which decides the volumes DXE sees.
#pragma once

#include "pi/services.h"

// Without Image: the pass over the boot firmware volume's table (volumes marked for DXE
// published, the FV HOBs of volumes published only for PEI hidden, nested volumes published
// where asked). With Image (a RECOVERY_IMAGE_SIZE flash image in memory): every FV and FV2
// HOB made so far hidden, and the image's volumes marked for DXE published from the image.
// Either way the table used is handed on in a flash-layout HOB.
//   EFI_SUCCESS
//   EFI_NOT_FOUND  Image holds no layout table (nothing is hidden or published)
EFI_STATUS HandOffVolumePass(const VOID* Image, const EFI_PEI_SERVICES** PeiServices);
