// EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI: installed with no interface once the boot has switched
// to recovery mode, so that recovery PEIMs can name it in their dependency expressions.
#pragma once

#include "pi/guid.h"

PI_GUID(gEfiPeiBootInRecoveryModePpiGuid, 0x17EE496A, 0xD8E4, 0x4B9A, 0x94, 0xD1, 0xCE, 0x82, 0x72, 0x30, 0x08, 0x50);
