// What the DXE IPL announces once the DXE core is loaded: the core as the image loaded last,
// and the end of PEI.
#pragma once

#include "pi/loaded_image.h"
#include "pi/services.h"

// Publishes Record (copied into pool with its own descriptor) as LastLoadedImagePpi:
// ReInstallPpi over the installed one, InstallPpi when there is none.
// Returns EFI_SUCCESS; AllocatePool's, ReInstallPpi's or InstallPpi's failure.
EFI_STATUS PublishDxeCoreImage(const EFI_PEI_SERVICES** PeiServices, const LoadedImageRecord& Record);

// Installs the End of PEI PPI, which notifies every module waiting for it.
// Returns InstallPpi's status.
EFI_STATUS SignalEndOfPei(const EFI_PEI_SERVICES** PeiServices);
