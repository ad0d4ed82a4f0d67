// The enumeration is offered only for a store without a block map: it never steps over a
// gap. It reports extended records too, which the lookup passes over, and steps over a
// live record whose fields do not fit its Size (a torn write), as the lookup does.
#include "nvram/store_enum.h"

#include "nvram/guid_key.h"
#include "nvram/record_name.h"

namespace nvram {

namespace {

void ReadVendorGuid(const LogicalArea& a, const RecordHeader& r, EFI_GUID* guid) {
  const UINT32 at = r.Start + NVRAM_RECORD_GUID;
  // A key outside the table reports 16 bytes of 0xFF and the walk goes on regardless.
  if (r.Keyed()) {
    KeyToGuid(a.Byte(at), guid);
  } else {
    a.Copy(at, guid, sizeof(EFI_GUID));
  }
}

// True when the record's name-attributes byte and terminated name lie inside it.
bool Whole(const LogicalArea& a, const RecordHeader& r, UINT32* nameAttr, UINT32* bytes) {
  return NameAttributesOffset(r, nameAttr) && RecordNameBytes(a, r, *nameAttr, bytes);
}

EFI_STATUS Report(const LogicalArea& a, const RecordHeader& r, UINT32 nameAttr, UINT32 bytes, UINT32* nameSize,
                  CHAR16* name, EFI_GUID* guid, UINT32* cursor) {
  ReadVendorGuid(a, r, guid);
  if (bytes > *nameSize) {
    *nameSize = bytes;
    return EFI_BUFFER_TOO_SMALL;
  }
  CopyRecordName(a, nameAttr, bytes, name);
  *cursor = r.End();
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS NextVariable(const StoreView& Store, UINT32* VariableNameSize, CHAR16* VariableName,
                        EFI_GUID* VendorGuid, UINT32* Cursor) {
  if (VendorGuid == nullptr || VariableName == nullptr || VariableNameSize == nullptr || *VariableNameSize == 0 ||
      Cursor == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (VariableName[0] == 0) *Cursor = 0;
  if (!GeometryValid(Store) || MapInForce(Store)) return EFI_NOT_FOUND;
  const LogicalArea area = AreaWithoutGap(Store);
  RecordHeader r{};
  while (ReadRecordHeader(area, *Cursor, &r)) {
    UINT32 nameAttr = 0, bytes = 0;
    if (r.Active() && Whole(area, r, &nameAttr, &bytes)) {
      return Report(area, r, nameAttr, bytes, VariableNameSize, VariableName, VendorGuid, Cursor);
    }
    *Cursor = r.End();
  }
  return EFI_NOT_FOUND;
}

}  // namespace nvram
