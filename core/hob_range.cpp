#include "core/hob_range.h"

namespace {

constexpr UINTN kHeader = sizeof(EFI_HOB_GENERIC_HEADER);

const EFI_HOB_GENERIC_HEADER* HeaderAt(UINTN At) { return reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(At); }

// HOBs are 8-byte aligned and their lengths multiples of 8; anything else is damage.
bool HeaderFits(const HobRange& Range, UINTN At) {
  return At >= Range.Start && At <= Range.End && Range.End - At >= kHeader && (At - Range.Start) % 8 == 0;
}

// Four 32-bit compares; the bytes are copied out, so neither name needs to be aligned.
bool SameName(const EFI_GUID* A, const EFI_GUID* B) {
  const UINT8* a = reinterpret_cast<const UINT8*>(A);
  const UINT8* b = reinterpret_cast<const UINT8*>(B);
  for (UINTN i = 0; i < sizeof(EFI_GUID); i += 4) {
    UINT32 x, y;
    __builtin_memcpy(&x, a + i, 4);
    __builtin_memcpy(&y, b + i, 4);
    if (x != y) return false;
  }
  return true;
}

// The HOB at At, already known to lie whole in the range, is followed by one that does too.
// Its length (a multiple of 8 that ends inside) keeps the next one aligned and below the
// end, so of HobLiesInRange's tests only the room for a header and the length are left.
bool NextLiesInRange(const HobRange& Range, UINTN At, UINTN* Next) {
  const UINTN next = At + HeaderAt(At)->HobLength;
  *Next = next;
  if (Range.End - next < kHeader) return false;
  const EFI_HOB_GENERIC_HEADER* h = HeaderAt(next);
  return h->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST ||
         (h->HobLength >= kHeader && h->HobLength % 8 == 0 && h->HobLength <= Range.End - next);
}

}  // namespace

// The end HOB's last byte, and not past the bottom of free memory, which the list never
// crosses: of two fields that disagree, the nearer end is believed.
HobRange HobRangeOf(const VOID* HobList) {
  const auto* handoff = static_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(HobList);
  const UINTN start = reinterpret_cast<UINTN>(HobList);
  const UINT64 endHob = handoff->EfiEndOfHobList;
  if (endHob < start || endHob > (UINT64)(UINTN)-1 - kHeader) return {start, start};
  UINT64 end = endHob + kHeader;
  if (handoff->EfiFreeMemoryBottom < end) end = handoff->EfiFreeMemoryBottom;
  return {start, end < start ? start : (UINTN)end};
}

bool HobLiesInRange(const HobRange& Range, const VOID* Hob) {
  const UINTN at = reinterpret_cast<UINTN>(Hob);
  if (!HeaderFits(Range, at)) return false;
  const EFI_HOB_GENERIC_HEADER* h = HeaderAt(at);
  if (h->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) return true;
  return h->HobLength >= kHeader && h->HobLength % 8 == 0 && h->HobLength <= Range.End - at;
}

EFI_STATUS NextHobInRange(const HobRange& Range, VOID** Hob) {
  const UINTN at = reinterpret_cast<UINTN>(*Hob);
  if (!HobLiesInRange(Range, *Hob)) return EFI_VOLUME_CORRUPTED;
  const EFI_HOB_GENERIC_HEADER* h = HeaderAt(at);
  if (h->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) return EFI_NOT_FOUND;
  // A walk only ever lands on a HOB that lies whole in the list, so callers may read its body.
  const UINTN next = at + h->HobLength;
  if (!HobLiesInRange(Range, reinterpret_cast<const VOID*>(next))) return EFI_VOLUME_CORRUPTED;
  *Hob = reinterpret_cast<VOID*>(next);
  return EFI_SUCCESS;
}

// Each HOB is checked once, as the one a step leads to; only the first is checked as a start.
EFI_STATUS NextHobOfTypeInRange(const HobRange& Range, UINT16 Type, VOID** Hob) {
  UINTN at = reinterpret_cast<UINTN>(*Hob);
  if (!HobLiesInRange(Range, *Hob)) return EFI_VOLUME_CORRUPTED;
  for (;;) {
    const EFI_HOB_GENERIC_HEADER* h = HeaderAt(at);
    if (h->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) return EFI_NOT_FOUND;
    if (!NextLiesInRange(Range, at, &at)) return EFI_VOLUME_CORRUPTED;
    const UINT16 type = HeaderAt(at)->HobType;
    if (type == EFI_HOB_TYPE_END_OF_HOB_LIST) return EFI_NOT_FOUND;
    if (type == Type) {
      *Hob = reinterpret_cast<VOID*>(at);
      return EFI_SUCCESS;
    }
  }
}

EFI_STATUS NextGuidHobInRange(const HobRange& Range, const EFI_GUID* Guid, VOID** Hob) {
  VOID* at = *Hob;
  for (;;) {
    EFI_STATUS status = NextHobOfTypeInRange(Range, EFI_HOB_TYPE_GUID_EXTENSION, &at);
    if (EfiError(status)) return status;
    const auto* hob = static_cast<const EFI_HOB_GUID_TYPE*>(at);
    if (hob->Header.HobLength >= sizeof(EFI_HOB_GUID_TYPE) && SameName(&hob->Name, Guid)) {
      *Hob = at;
      return EFI_SUCCESS;
    }
  }
}
