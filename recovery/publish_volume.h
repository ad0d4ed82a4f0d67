// Validating and publishing one volume of the layout table.
#pragma once

#include "pi/flash_layout.h"
#include "pi/services.h"

// A routine that may adjust the entry copy before its volume is checked; false refuses it.
typedef BOOLEAN (*VOLUME_ADDRESS_HOOK)(const EFI_PEI_SERVICES** PeiServices, FlashLayoutEntry* Entry, UINT32 Flags);

// Null-terminated, run in order by PublishVolume.
extern const VOLUME_ADDRESS_HOOK VolumeAddressHooks[];

// A table written for a boot volume at 0xFFEB0000 still names it when the boot firmware
// volume sits at 0xFFF50000 instead: the entry is moved there. Always true.
BOOLEAN RedirectBootBlockVolume(const EFI_PEI_SERVICES** PeiServices, FlashLayoutEntry* Entry, UINT32 Flags);

// Runs the address hooks on Entry (a copy the caller owns), checks the volume header and,
// unless CheckOnly, makes the volume's FV HOB and FV-info PPI.
//   EFI_SUCCESS
//   EFI_VOLUME_CORRUPTED  a hook refused the entry, or the header fails ReadVolumeHeader
//   other                 CreateHob's or InstallFvInfoPpi's failure
EFI_STATUS PublishVolume(const EFI_PEI_SERVICES** PeiServices, FlashLayoutEntry* Entry, BOOLEAN CheckOnly);
