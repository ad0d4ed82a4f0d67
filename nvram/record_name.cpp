#include "nvram/record_name.h"

namespace nvram {

namespace {

bool Narrow(const LogicalArea& a, UINT32 nameAttributes) { return (a.Byte(nameAttributes) & NAME_NARROW) != 0; }

// The stored character at index i, or false when it would lie past the record's end.
bool StoredChar(const LogicalArea& a, bool narrow, UINT32 first, UINT32 end, UINT32 i, UINT32* c) {
  if (narrow) {
    if (first + i >= end) return false;
    *c = a.Byte(first + i);
    return true;
  }
  UINT32 at = first + 2 * i;
  if (at >= end || end - at < 2) return false;
  *c = (UINT32)a.Byte(at) | (UINT32)a.Byte(at + 1) << 8;
  return true;
}

UINT32 CharSize(bool narrow) { return narrow ? 1 : 2; }

}  // namespace

NameMatch MatchRecordName(const LogicalArea& Area, const RecordHeader& Record, const CHAR16* Requested,
                          UINT32 NameAttributes, UINT32* DataOffset) {
  const bool narrow = Narrow(Area, NameAttributes);
  const UINT32 first = NameAttributes + 1;
  for (UINT32 i = 0;; ++i) {
    UINT32 c = 0;
    if (!StoredChar(Area, narrow, first, Record.End(), i, &c)) return NameMatch::Damaged;
    if (c != (UINT32)Requested[i]) return NameMatch::Different;
    if (c == 0) {
      *DataOffset = first + (i + 1) * CharSize(narrow);
      return NameMatch::Equal;
    }
  }
}

bool RecordNameBytes(const LogicalArea& Area, const RecordHeader& Record, UINT32 NameAttributes, UINT32* Bytes) {
  const bool narrow = Narrow(Area, NameAttributes);
  for (UINT32 i = 0;; ++i) {
    UINT32 c = 0;
    if (!StoredChar(Area, narrow, NameAttributes + 1, Record.End(), i, &c)) return false;
    if (c == 0) {
      *Bytes = 2 * (i + 1);
      return true;
    }
  }
}

void CopyRecordName(const LogicalArea& Area, UINT32 NameAttributes, UINT32 Bytes, CHAR16* Out) {
  const UINT32 first = NameAttributes + 1;
  if (!Narrow(Area, NameAttributes)) {
    Area.Copy(first, Out, Bytes);
    return;
  }
  for (UINT32 i = 0; i < Bytes / 2; ++i) Out[i] = Area.Byte(first + i);
}

}  // namespace nvram
