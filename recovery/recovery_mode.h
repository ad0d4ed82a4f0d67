// The switch to recovery mode when a volume the layout table publishes is damaged.
#pragma once

#include "pi/services.h"

// Sets the boot mode to recovery, installs the boot-in-recovery-mode PPI and reports
// 0x03031004, once: a boot already in recovery mode is left as it is.
void EnterRecoveryMode(const EFI_PEI_SERVICES** PeiServices);
