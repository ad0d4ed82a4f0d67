// The passes over the layout table that the init lists run, before and after permanent
// memory.
#pragma once

#include "pi/flash_layout.h"
#include "pi/services.h"

// Moves the volume of Entry (a copy the caller owns) into newly allocated boot-services-data
// pages and points the entry at them.
//   EFI_SUCCESS
//   EFI_VOLUME_CORRUPTED  the entry's range does not lie below 4 GiB
//   other                 AllocatePages's failure
EFI_STATUS CopyVolumeToMemory(const EFI_PEI_SERVICES** PeiServices, FlashLayoutEntry* Entry);

// Pre-memory init-list entry: publishes the entries marked FV_PUBLISH_PRE_MEMORY; one that
// fails switches the boot to recovery mode unless it is marked FV_NO_RECOVERY_ON_ERROR.
// Always EFI_SUCCESS.
EFI_STATUS EFIAPI PreMemoryVolumePass(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);

// Post-memory init-list entry: publishes the entries marked FV_PUBLISH_POST_MEMORY in place
// and, outside an S3 resume, those marked FV_COPY_TO_MEMORY from a copy; failures as above.
// Always EFI_SUCCESS.
EFI_STATUS EFIAPI PostMemoryVolumePass(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);
