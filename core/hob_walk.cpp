#include "core/hob_walk.h"

#include "core/mem.h"
#include "core/private_data.h"
#include "core/services_anchor.h"

namespace {

// The live list, from the hand-off HOB up to its free-memory bottom. Any PEIM can write a
// HOB header, so a walk trusts no length to keep it inside the list.
struct HobRange {
  UINTN Start;
  UINTN End;
};

bool LiveList(HobRange* Range) {
  const EFI_PEI_SERVICES** ps = ReadServicesAnchor();
  if (ps == nullptr) return false;
  const EFI_HOB_HANDOFF_INFO_TABLE* handoff = PrivateFromServices(ps)->HandoffHob;
  if (handoff == nullptr || handoff->EfiFreeMemoryBottom > (UINTN)-1) return false;
  *Range = {(UINTN)handoff, (UINTN)handoff->EfiFreeMemoryBottom};
  return Range->Start <= Range->End;
}

// The HOB at At, when its header and all of its length lie in the list and the length is a
// multiple of 8 no shorter than the header; null otherwise, which ends the walk.
const EFI_HOB_GENERIC_HEADER* SoundHob(const HobRange& Range, UINTN At) {
  if (At < Range.Start || At % 8 != 0 || Range.End - At < sizeof(EFI_HOB_GENERIC_HEADER)) return nullptr;
  const auto* h = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(At);
  if (h->HobLength < sizeof(EFI_HOB_GENERIC_HEADER) || h->HobLength % 8 != 0 || h->HobLength > Range.End - At)
    return nullptr;
  return h;
}

}  // namespace

EFI_STATUS NextHobOfType(UINT16 Type, VOID** Hob) {
  if (Hob == nullptr || *Hob == nullptr) return EFI_INVALID_PARAMETER;
  HobRange range;
  if (!LiveList(&range)) return EFI_NOT_FOUND;
  const EFI_HOB_GENERIC_HEADER* h = SoundHob(range, (UINTN)*Hob);
  while (h != nullptr && h->HobType != EFI_HOB_TYPE_END_OF_HOB_LIST) {
    h = SoundHob(range, (UINTN)h + h->HobLength);
    if (h != nullptr && h->HobType == Type) {
      *Hob = const_cast<EFI_HOB_GENERIC_HEADER*>(h);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS NextGuidHob(const EFI_GUID* Guid, VOID** Hob) {
  if (Guid == nullptr || Hob == nullptr || *Hob == nullptr) return EFI_INVALID_PARAMETER;
  VOID* at = *Hob;
  while (NextHobOfType(EFI_HOB_TYPE_GUID_EXTENSION, &at) == EFI_SUCCESS) {
    const EFI_HOB_GUID_TYPE* hob = static_cast<const EFI_HOB_GUID_TYPE*>(at);
    // A HOB too short to hold a name is passed over, never read beyond its length.
    if (hob->Header.HobLength >= sizeof(EFI_HOB_GUID_TYPE) && GuidEquals(&hob->Name, Guid)) {
      *Hob = at;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}
