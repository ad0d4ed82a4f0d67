// The core's own PPIs and notifications, installed at first entry and refreshed at re-entry.
#pragma once

#include "core/private_data.h"
#include "pi/sec_handoff.h"

// First entry: SEC's PPI list, LastLoadedImagePpi, the Security2 and FV-info
// notifications, the boot firmware volume, the Load File PPI. Re-entry: the loaded-image
// descriptor pointed at the new record, the permanent-memory PPI, the Load File PPI of the
// running image. Failing services leave the PPI concerned absent; start-up goes on.
void InstallCorePpis(CorePrivateData* Private, const EFI_SEC_PEI_HAND_OFF* SecCoreData,
                     const EFI_PEI_PPI_DESCRIPTOR* PpiList, bool Reentry);
