#include "image/dxe_core_trust.h"

#include "core/hob_range.h"
#include "pi/boot_mode.h"
#include "pi/flash_layout.h"
#include "pi/firmware_volume.h"
#include "pi/ppi/security2.h"
#include "pi/status_code.h"
#include "recovery/recovery_mode.h"

namespace {

// The published volume holding the file, for the PPI's FvHandle argument; null when none does.
EFI_PEI_FV_HANDLE VolumeOf(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE File) {
  const UINTN at = (UINTN)File;
  EFI_PEI_FV_HANDLE volume = nullptr;
  for (UINTN i = 0; !EfiError((*PeiServices)->FfsFindNextVolume(PeiServices, i, &volume)); ++i) {
    const auto* header = static_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(volume);
    if (at >= (UINTN)volume && at - (UINTN)volume < header->FvLength) return volume;
  }
  return nullptr;
}

// The recovery image's hand-off pass records its own table and hides the FV HOBs made so
// far; the table this boot's first pass recorded for the flash goes too.
void WithdrawLayoutHobs(const EFI_PEI_SERVICES** PeiServices) {
  VOID* list = nullptr;
  if (EfiError((*PeiServices)->GetHobList(PeiServices, &list))) return;
  const HobRange range = HobRangeOf(list);
  VOID* hob = reinterpret_cast<VOID*>(range.Start);
  while (!EfiError(NextGuidHobInRange(range, &FLASH_LAYOUT_HOB_GUID, &hob)))
    static_cast<EFI_HOB_GENERIC_HEADER*>(hob)->HobType = EFI_HOB_TYPE_UNUSED;
}

}  // namespace

bool DxeCoreTrusted(const EFI_PEI_SERVICES** PeiServices, const DxeCoreImage& Core, EFI_BOOT_MODE BootMode) {
  VOID* ppi = nullptr;
  if (EfiError((*PeiServices)->LocatePpi(PeiServices, &gEfiPeiSecurity2PpiGuid, 0, nullptr, &ppi))) return true;
  const auto* security = static_cast<const EFI_PEI_SECURITY2_PPI*>(ppi);
  BOOLEAN defer = FALSE;
  EFI_STATUS status =
      security->AuthenticationState(PeiServices, security, 0, VolumeOf(PeiServices, Core.File), Core.File, &defer);
  if (!defer && status != EFI_SECURITY_VIOLATION) return true;
  if (BootMode == EFI_BOOT_IN_RECOVERY_MODE) {
    (*PeiServices)->ReportStatusCode(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MAJOR, SC_RECOVERY_FAILED, 0, nullptr,
                                     nullptr);
  } else {
    WithdrawLayoutHobs(PeiServices);
    EnterRecoveryMode(PeiServices);
  }
  return false;
}
