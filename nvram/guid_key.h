// The one-byte vendor GUID keys that keyed records use in place of a 16-byte GUID.
#pragma once

#include "pi/guid.h"
#include "pi/status.h"

namespace nvram {

#pragma pack(push, 1)
struct VendorGuidKeyRow {
  UINT8 Key;
  EFI_GUID Guid;
};
#pragma pack(pop)
static_assert(sizeof(VendorGuidKeyRow) == 17, "a key row is 17 bytes");

inline constexpr UINT32 VENDOR_GUID_KEY_ROWS = 14;
extern const VendorGuidKeyRow VendorGuidKeyTable[VENDOR_GUID_KEY_ROWS];

}  // namespace nvram

// The key of Guid. *Key is NO_GUID_KEY unless a row holds the GUID.
//   EFI_SUCCESS            *Key is the key of the first row holding Guid
//   EFI_NOT_FOUND          no row holds Guid
//   EFI_INVALID_PARAMETER  a null pointer
EFI_STATUS GuidToKey(const EFI_GUID* Guid, UINT8* Key);

// The GUID of Key.
//   EFI_SUCCESS            *Guid is the GUID of the first row with Key
//   EFI_NOT_FOUND          no row has Key; *Guid is 16 bytes of 0xFF
//   EFI_INVALID_PARAMETER  Guid is null
EFI_STATUS KeyToGuid(UINT8 Key, EFI_GUID* Guid);
