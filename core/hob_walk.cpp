#include "core/hob_walk.h"

#include "core/hob_range.h"
#include "core/private_data.h"
#include "core/services_anchor.h"

namespace {

// The live list: the running core's, found through the services anchor. Any PEIM can write
// a HOB header, so the walk is the bounded one, which trusts no length to stay in the list.
bool LiveList(HobRange* Range) {
  const EFI_PEI_SERVICES** ps = ReadServicesAnchor();
  if (ps == nullptr) return false;
  const EFI_HOB_HANDOFF_INFO_TABLE* handoff = PrivateFromServices(ps)->HandoffHob;
  if (handoff == nullptr) return false;
  *Range = HobRangeOf(handoff);
  return true;
}

}  // namespace

EFI_STATUS NextHobOfType(UINT16 Type, VOID** Hob) {
  if (Hob == nullptr || *Hob == nullptr) return EFI_INVALID_PARAMETER;
  HobRange range;
  if (!LiveList(&range)) return EFI_NOT_FOUND;
  return NextHobOfTypeInRange(range, Type, Hob) == EFI_SUCCESS ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// One range for the whole search: no HOB is made while it runs, so the list's end stays put.
EFI_STATUS NextGuidHob(const EFI_GUID* Guid, VOID** Hob) {
  if (Guid == nullptr || Hob == nullptr || *Hob == nullptr) return EFI_INVALID_PARAMETER;
  HobRange range;
  if (!LiveList(&range)) return EFI_NOT_FOUND;
  // A HOB too short to hold a name is passed over, never read beyond its length.
  return NextGuidHobInRange(range, Guid, Hob) == EFI_SUCCESS ? EFI_SUCCESS : EFI_NOT_FOUND;
}
