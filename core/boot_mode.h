// The boot mode, kept in the hand-off HOB.
#pragma once

#include "pi/services.h"

// Copies the boot mode of the hand-off HOB. EFI_SUCCESS; EFI_INVALID_PARAMETER when
// BootMode is NULL.
EFI_STATUS EFIAPI GetBootMode(const EFI_PEI_SERVICES** PeiServices, EFI_BOOT_MODE* BootMode);
// Writes the boot mode of the hand-off HOB; any value is taken. EFI_SUCCESS.
EFI_STATUS EFIAPI SetBootMode(const EFI_PEI_SERVICES** PeiServices, EFI_BOOT_MODE BootMode);
