// Hiding the firmware-volume HOBs that DXE is not to see.
#pragma once

#include "pi/flash_layout.h"
#include "pi/hob.h"
#include "pi/services.h"

// The first FV HOB whose BaseAddress is the entry's, else the first FV2 HOB with it.
//   EFI_SUCCESS with *Hob; EFI_NOT_FOUND
EFI_STATUS FindVolumeHob(const EFI_PEI_SERVICES** PeiServices, const FlashLayoutEntry* Entry,
                         EFI_HOB_GENERIC_HEADER** Hob);

// Null Entry: every FV and FV2 HOB of the list becomes EFI_HOB_TYPE_UNUSED. Otherwise only
// the one FindVolumeHob finds for Entry does. Lengths stay, so walks step over them.
void HideVolumeHobs(const EFI_PEI_SERVICES** PeiServices, const FlashLayoutEntry* Entry);
