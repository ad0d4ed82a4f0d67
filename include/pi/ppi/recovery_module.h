// EFI_PEI_RECOVERY_MODULE_PPI: the platform's module that loads a recovery capsule.
#pragma once

#include "pi/services.h"

// Lets the recovery path ask a platform module to load a capsule. The call returns only a status,
// so the capsule's location has to travel by another route.
PI_GUID(gEfiPeiRecoveryModulePpiGuid, 0xFB6D9542, 0x612D, 0x4F45, 0x87, 0x2F, 0x5C, 0xFF, 0x52, 0xE9, 0x3D, 0xCF);

struct EFI_PEI_RECOVERY_MODULE_PPI;
typedef EFI_STATUS(EFIAPI* EFI_PEI_LOAD_RECOVERY_CAPSULE)(EFI_PEI_SERVICES** PeiServices,
                                                         EFI_PEI_RECOVERY_MODULE_PPI* This);
struct EFI_PEI_RECOVERY_MODULE_PPI {
  EFI_PEI_LOAD_RECOVERY_CAPSULE LoadRecoveryCapsule;
};
