// The DXE core goes through the platform's Security2 policy, as every PEIM does, before the
// DXE IPL describes it: a core the policy refuses is not handed control.
#pragma once

#include "recovery/dxe_core_load.h"

// True when no Security2 PPI is installed or it lets Core's file run. Otherwise the boot
// switches to recovery mode (the core's next dispatch then runs the recovery module and calls
// the IPL again), or, in a recovery boot already, the recovery is reported as failed
// (SC_RECOVERY_FAILED): the recovery image's DXE core was refused too.
bool DxeCoreTrusted(const EFI_PEI_SERVICES** PeiServices, const DxeCoreImage& Core, EFI_BOOT_MODE BootMode);
