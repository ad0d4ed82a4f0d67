#include "recovery/hob_scan.h"

#include "core/hob_list.h"

EFI_HOB_GENERIC_HEADER* NextListedHob(const EFI_HOB_HANDOFF_INFO_TABLE* Handoff, VOID* Hob, UINT16 Type,
                                      UINT16 MinLength) {
  const UINTN end = static_cast<UINTN>(Handoff->EfiEndOfHobList);
  auto* h = static_cast<EFI_HOB_GENERIC_HEADER*>(Hob);
  // Every step moves at least 8 bytes forward and never past the end HOB.
  while (h->HobType != EFI_HOB_TYPE_END_OF_HOB_LIST && h->HobLength >= sizeof(EFI_HOB_GENERIC_HEADER) &&
         h->HobLength <= end - reinterpret_cast<UINTN>(h)) {
    h = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(reinterpret_cast<UINT8*>(h) + h->HobLength);
    if (reinterpret_cast<UINTN>(h) >= end) return nullptr;
    if (h->HobType == Type && h->HobLength >= MinLength && h->HobLength <= end - reinterpret_cast<UINTN>(h)) return h;
  }
  return nullptr;
}

EFI_HOB_HANDOFF_INFO_TABLE* HandoffHob(const EFI_PEI_SERVICES** PeiServices) {
  VOID* list = nullptr;
  if (EfiError((*PeiServices)->GetHobList(PeiServices, &list))) return nullptr;
  return static_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(list);
}
