/*
 * Brings the services up in two stages that share one record. The first settles defaults and
 * storage before it installs the PPI, so that callers find the choice already made. The second
 * finds the record through that PPI, refreshes its pointers and then publishes the HOB from them.
 */
#include "cmos/cmos_entries.h"

#include "cmos/cmos_flags.h"
#include "cmos/cmos_image.h"
#include "cmos/cmos_publish.h"
#include "cmos/cmos_record.h"
#include "cmos/cmos_status.h"
#include "cmos/cmos_storage.h"

using namespace cmos;

EFI_STATUS EFIAPI CmosPreMemoryEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  CmosServices* r = LocateOrCreateCmosServices(PeiServices);
  if (!r || !TestAllFlags(r, CMOS_INITIALIZED)) return EFI_UNSUPPORTED;
  if (TestAllFlags(r, CMOS_FOUND_INSTALLED)) return EFI_SUCCESS;
  if (TestAllFlags(r, CMOS_BATTERY_GOOD | CMOS_BOOT_PROCESSOR)) {
    if (TestAllFlags(r, CMOS_FIRST_BOOT | CMOS_FIRST_BOOT_DEFAULTS)) LoadDefaults(r);
    StoreRecordAddress(r, 0);
  }
  // Tested after the first-boot load, so the flags count as that load left them.
  if (TestAnyFlag(r, CMOS_CHECKSUM_BAD | CMOS_RTC_POWER_LOST)) {
    if (TestAllFlags(r, CMOS_BATTERY_GOOD | CMOS_RECOVERY_DEFAULTS)) {
      LoadDefaults(r);
      SelectStorage(r, CMOS_STORAGE_HARDWARE);
    } else {
      SelectStorage(r, CMOS_STORAGE_MEMORY);
    }
  }
  InstallSelf(r);
  return TestAllFlags(r, CMOS_PPI_INSTALLED) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI CmosPostMemoryEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  VOID* found = nullptr;
  EFI_STATUS status = (*PeiServices)->LocatePpi(PeiServices, &gCmosServicesPpiGuid, 0, nullptr, &found);
  if (EfiError(status)) return status;
  auto* r = static_cast<CmosServices*>(found);
  // Must come first: FindMovedImage reaches the HOB list through this pointer, and PublishCmosHob
  // then copies the table it settled on.
  r->PeiServices = PeiServices;
  FindMovedImage(r);
  StoreRecordAddress(r, (UINT32)(UINTN)r);
  // Set before publishing, so the HOB's copy of the flags includes it.
  SetFlags(r, CMOS_PERMANENT_MEMORY);
  PublishCmosHob(r);
  return EFI_SUCCESS;
}
