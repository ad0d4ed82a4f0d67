// The PEI Services table as the running image provides it.
#pragma once

#include "pi/services.h"

// Copied into CorePrivateData at every entry, so each slot points into the running copy
// of the image. CpuIo and PciCfg are null here; their modules fill them in the live table.
extern const EFI_PEI_SERVICES ServicesTableTemplate;
