// One linear walk over the records in logical order; the first live, plain record whose
// vendor GUID and name both match is the answer. A record whose fields do not fit its Size
// (a torn write) cannot match and is stepped over like any other mismatch; only a header
// the walk cannot step by ends it.
#include "nvram/store_lookup.h"

#include "nvram/guid_key.h"
#include "nvram/record_name.h"

namespace nvram {

namespace {

enum class Candidate : UINT8 { Match, NoMatch };

// A record in full-GUID form matches a keyed request too; a keyed record never matches a
// GUID that has no key, whatever its key byte holds.
Candidate MatchGuid(const LogicalArea& a, const RecordHeader& r, const EFI_GUID* guid, UINT8 key, UINT32* nameAttr) {
  if (!NameAttributesOffset(r, nameAttr)) return Candidate::NoMatch;
  const UINT32 at = r.Start + NVRAM_RECORD_GUID;
  if (r.Keyed()) return key != NO_GUID_KEY && a.Byte(at) == key ? Candidate::Match : Candidate::NoMatch;
  return a.Equals(at, guid, sizeof(EFI_GUID)) ? Candidate::Match : Candidate::NoMatch;
}

Candidate MatchRecord(const LogicalArea& a, const RecordHeader& r, const CHAR16* name, const EFI_GUID* guid,
                      UINT8 key, UINT32* nameAttr, UINT32* dataOffset) {
  Candidate c = MatchGuid(a, r, guid, key, nameAttr);
  if (c != Candidate::Match) return c;
  // A name without its terminator inside the record is a mismatch too.
  return MatchRecordName(a, r, name, *nameAttr, dataOffset) == NameMatch::Equal ? Candidate::Match
                                                                                  : Candidate::NoMatch;
}

EFI_STATUS Deliver(const LogicalArea& a, const RecordHeader& r, UINT32 nameAttr, UINT32 dataOffset,
                   UINT32* Attributes, UINT32* DataSize, VOID* Data) {
  const UINT32 length = r.End() - dataOffset;
  if (Attributes != nullptr) *Attributes = AttributeWord(a.Byte(nameAttr));
  const bool fits = *DataSize >= length;
  *DataSize = length;
  if (!fits) return EFI_BUFFER_TOO_SMALL;
  if (length != 0) a.Copy(dataOffset, Data, length);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS LookupVariable(const StoreView& Store, const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                          UINT32* Attributes, UINT32* DataSize, VOID* Data) {
  if (VariableName == nullptr || VariableName[0] == 0 || VendorGuid == nullptr || DataSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (*DataSize != 0 && Data == nullptr) return EFI_INVALID_PARAMETER;
  if (!GeometryValid(Store)) return EFI_NOT_FOUND;
  UINT8 key = NO_GUID_KEY;
  GuidToKey(VendorGuid, &key);
  const LogicalArea area = AreaWithGap(Store);
  RecordHeader r{};
  for (UINT32 p = 0; ReadRecordHeader(area, p, &r); p = r.End()) {
    if (!r.Active() || r.Extended()) continue;
    UINT32 nameAttr = 0, dataOffset = 0;
    Candidate c = MatchRecord(area, r, VariableName, VendorGuid, key, &nameAttr, &dataOffset);
    if (c == Candidate::Match) return Deliver(area, r, nameAttr, dataOffset, Attributes, DataSize, Data);
  }
  return EFI_NOT_FOUND;
}

}  // namespace nvram
