#include "recovery/hob_scan.h"

EFI_HOB_GENERIC_HEADER* NextListedHob(const HobRange& Range, VOID* Hob, UINT16 Type, UINT16 MinLength) {
  VOID* at = Hob;
  while (NextHobOfTypeInRange(Range, Type, &at) == EFI_SUCCESS) {
    auto* h = static_cast<EFI_HOB_GENERIC_HEADER*>(at);
    if (h->HobLength >= MinLength) return h;
  }
  return nullptr;
}

HobRange ListedRange(const EFI_PEI_SERVICES** PeiServices) {
  VOID* list = nullptr;
  if (EfiError((*PeiServices)->GetHobList(PeiServices, &list)) || list == nullptr) return {0, 0};
  return HobRangeOf(list);
}
