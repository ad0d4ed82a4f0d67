#include "recovery/capsule_hob.h"

#include "core/mem.h"
#include "recovery/hob_scan.h"

BOOLEAN CapsuleLoaded(const EFI_PEI_SERVICES** PeiServices, UINT64* Address) {
  EFI_HOB_HANDOFF_INFO_TABLE* handoff = HandoffHob(PeiServices);
  if (handoff == nullptr) return FALSE;
  VOID* at = handoff;
  const RecoveryCapsuleHob* hob = nullptr;
  // Only the first HOB of that name counts; one too short to hold the record is no capsule.
  while ((at = NextListedHob(handoff, at, EFI_HOB_TYPE_GUID_EXTENSION, sizeof(EFI_HOB_GUID_TYPE))) != nullptr) {
    const auto* named = static_cast<const EFI_HOB_GUID_TYPE*>(at);
    if (!GuidEquals(&named->Name, &RECOVERY_CAPSULE_HOB_GUID)) continue;
    if (named->Header.HobLength < offsetof(RecoveryCapsuleHob, Failed) + 1) return FALSE;
    hob = static_cast<const RecoveryCapsuleHob*>(at);
    break;
  }
  if (hob == nullptr || hob->CapsuleAddress == 0 || hob->Failed != 0) return FALSE;
  if (Address != nullptr) *Address = hob->CapsuleAddress;
  return TRUE;
}
