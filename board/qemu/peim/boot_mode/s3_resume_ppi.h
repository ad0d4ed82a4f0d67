// The PPIs the boot-mode PEIM leaves: the master boot mode PPI always, and on an S3 resume the
// board's S3 Resume2 PPI, which the DXE IPL calls at the end of PEI. It checks the wake
// record once more and jumps to its waking vector.
#pragma once

#include "pi/services.h"

namespace board {

// EFI_SUCCESS, or InstallPpi's failure.
EFI_STATUS InstallBootModePpis(const EFI_PEI_SERVICES** PeiServices, bool S3Resume);

}  // namespace board
