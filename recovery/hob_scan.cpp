#include "recovery/hob_scan.h"

#include "core/hob_list.h"
#include "core/hob_range.h"

EFI_HOB_GENERIC_HEADER* NextListedHob(const EFI_HOB_HANDOFF_INFO_TABLE* Handoff, VOID* Hob, UINT16 Type,
                                      UINT16 MinLength) {
  // The shared bounded walk: it lands only on HOBs that lie whole in the list.
  const HobRange range = HobRangeOf(Handoff);
  VOID* at = Hob;
  while (NextHobOfTypeInRange(range, Type, &at) == EFI_SUCCESS) {
    auto* h = static_cast<EFI_HOB_GENERIC_HEADER*>(at);
    if (h->HobLength >= MinLength) return h;
  }
  return nullptr;
}

EFI_HOB_HANDOFF_INFO_TABLE* HandoffHob(const EFI_PEI_SERVICES** PeiServices) {
  VOID* list = nullptr;
  if (EfiError((*PeiServices)->GetHobList(PeiServices, &list))) return nullptr;
  return static_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(list);
}
