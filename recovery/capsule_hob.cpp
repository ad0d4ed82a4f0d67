#include "recovery/capsule_hob.h"

#include "recovery/hob_scan.h"

BOOLEAN CapsuleLoaded(const EFI_PEI_SERVICES** PeiServices, UINT64* Address) {
  const HobRange range = ListedRange(PeiServices);
  // Only the first HOB of that name counts (the search passes over GUID HOBs too short to
  // hold a name); one too short to hold the record is no capsule.
  VOID* at = reinterpret_cast<VOID*>(range.Start);
  if (EfiError(NextGuidHobInRange(range, &RECOVERY_CAPSULE_HOB_GUID, &at))) return FALSE;
  const auto* hob = static_cast<const RecoveryCapsuleHob*>(at);
  if (hob->Header.Header.HobLength < offsetof(RecoveryCapsuleHob, Failed) + 1) return FALSE;
  if (hob->CapsuleAddress == 0 || hob->Failed != 0) return FALSE;
  if (Address != nullptr) *Address = hob->CapsuleAddress;
  return TRUE;
}
