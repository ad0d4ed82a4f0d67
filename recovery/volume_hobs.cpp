#include "recovery/volume_hobs.h"

#include "recovery/hob_scan.h"

namespace {

// FV and FV2 HOBs both start with the 64-bit base after the generic header.
EFI_HOB_GENERIC_HEADER* FirstWithBase(const HobRange& Range, UINT16 Type, UINT16 Length, UINT64 Base) {
  VOID* at = reinterpret_cast<VOID*>(Range.Start);
  while ((at = NextListedHob(Range, at, Type, Length)) != nullptr)
    if (static_cast<const EFI_HOB_FIRMWARE_VOLUME*>(at)->BaseAddress == Base)
      return static_cast<EFI_HOB_GENERIC_HEADER*>(at);
  return nullptr;
}

void HideAllOfType(const HobRange& Range, UINT16 Type) {
  VOID* at = reinterpret_cast<VOID*>(Range.Start);
  while ((at = NextListedHob(Range, at, Type, sizeof(EFI_HOB_GENERIC_HEADER))) != nullptr)
    static_cast<EFI_HOB_GENERIC_HEADER*>(at)->HobType = EFI_HOB_TYPE_UNUSED;
}

}  // namespace

EFI_STATUS FindVolumeHob(const EFI_PEI_SERVICES** PeiServices, const FlashLayoutEntry* Entry,
                         EFI_HOB_GENERIC_HEADER** Hob) {
  const HobRange range = ListedRange(PeiServices);
  EFI_HOB_GENERIC_HEADER* found =
      FirstWithBase(range, EFI_HOB_TYPE_FV, sizeof(EFI_HOB_FIRMWARE_VOLUME), Entry->BaseAddress);
  if (found == nullptr)
    found = FirstWithBase(range, EFI_HOB_TYPE_FV2, sizeof(EFI_HOB_FIRMWARE_VOLUME2), Entry->BaseAddress);
  if (found == nullptr) return EFI_NOT_FOUND;
  *Hob = found;
  return EFI_SUCCESS;
}

void HideVolumeHobs(const EFI_PEI_SERVICES** PeiServices, const FlashLayoutEntry* Entry) {
  if (Entry != nullptr) {
    EFI_HOB_GENERIC_HEADER* hob = nullptr;
    if (!EfiError(FindVolumeHob(PeiServices, Entry, &hob))) hob->HobType = EFI_HOB_TYPE_UNUSED;
    return;
  }
  // Hiding changes types only: the range and every length stay as they were.
  const HobRange range = ListedRange(PeiServices);
  HideAllOfType(range, EFI_HOB_TYPE_FV);
  HideAllOfType(range, EFI_HOB_TYPE_FV2);
}
