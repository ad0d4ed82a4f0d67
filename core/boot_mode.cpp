/*
 * Reads and writes the boot mode directly in the hand-off HOB, reached through the core's private
 * data, whose HandoffHob must already be set.
 */
#include "core/boot_mode.h"

#include "core/private_data.h"

EFI_STATUS EFIAPI GetBootMode(const EFI_PEI_SERVICES** PeiServices, EFI_BOOT_MODE* BootMode) {
  if (BootMode == nullptr) return EFI_INVALID_PARAMETER;
  *BootMode = PrivateFromServices(PeiServices)->HandoffHob->BootMode;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetBootMode(const EFI_PEI_SERVICES** PeiServices, EFI_BOOT_MODE BootMode) {
  PrivateFromServices(PeiServices)->HandoffHob->BootMode = BootMode;
  return EFI_SUCCESS;
}
