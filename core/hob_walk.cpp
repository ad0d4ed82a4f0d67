#include "core/hob_walk.h"

#include "core/mem.h"

namespace {

const EFI_HOB_GENERIC_HEADER* Header(const VOID* Hob) { return static_cast<const EFI_HOB_GENERIC_HEADER*>(Hob); }

// A HOB shorter than its own header cannot be stepped over; the walk treats it as the end
// of the list instead of looping on it or stepping backwards.
bool EndsList(const EFI_HOB_GENERIC_HEADER* h) {
  return h->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || h->HobLength < sizeof(EFI_HOB_GENERIC_HEADER);
}

}  // namespace

EFI_STATUS NextHobOfType(UINT16 Type, VOID** Hob) {
  if (Hob == nullptr || *Hob == nullptr) return EFI_INVALID_PARAMETER;
  const EFI_HOB_GENERIC_HEADER* h = Header(*Hob);
  while (!EndsList(h)) {
    h = Header(reinterpret_cast<const UINT8*>(h) + h->HobLength);
    if (!EndsList(h) && h->HobType == Type) {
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
