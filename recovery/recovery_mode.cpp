/*
 * Switches a boot to recovery mode, using the boot mode itself as the mark that the switch was
 * already made.
 */
#include "recovery/recovery_mode.h"

#include "pi/boot_mode.h"
#include "pi/ppi/boot_in_recovery_mode.h"
#include "pi/status_code.h"

namespace {

// Has static storage because the PEI core keeps a pointer to an installed descriptor.
const EFI_PEI_PPI_DESCRIPTOR BootInRecoveryModeDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiBootInRecoveryModePpiGuid, nullptr};

}  // namespace

void EnterRecoveryMode(const EFI_PEI_SERVICES** PeiServices) {
  EFI_BOOT_MODE mode = 0;
  // A failed GetBootMode does not stop the switch.
  if (!EfiError((*PeiServices)->GetBootMode(PeiServices, &mode)) && mode == EFI_BOOT_IN_RECOVERY_MODE) return;
  (*PeiServices)->SetBootMode(PeiServices, EFI_BOOT_IN_RECOVERY_MODE);
  (*PeiServices)->InstallPpi(PeiServices, &BootInRecoveryModeDescriptor);
  (*PeiServices)->ReportStatusCode(PeiServices, EFI_PROGRESS_CODE, SC_RECOVERY_MODE, 0, nullptr, nullptr);
}
