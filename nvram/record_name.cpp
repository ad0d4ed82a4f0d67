/*
 * Decodes zero-terminated record names in one-byte or two-byte units, as the NAME_NARROW bit
 * selects. Matching reads through a direct pointer when the gap does not split the rest of the
 * record, and otherwise unit by unit through the mapping, with the same result. Enumeration must
 * measure a name before copying it, because the copy looks for no terminator.
 */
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
  // Testing at >= end first keeps end - at from wrapping; a lone last byte, at == end - 1, is no
  // whole UTF-16 unit.
  if (at >= end || end - at < 2) return false;
  *c = (UINT32)a.Byte(at) | (UINT32)a.Byte(at + 1) << 8;
  return true;
}

UINT32 CharSize(bool narrow) { return narrow ? 1 : 2; }

// The same comparison on a name the gap does not split, read in place: the common case,
// and the one a lookup spends its time in.
NameMatch MatchInPlace(const UINT8* stored, UINT32 room, bool narrow, const CHAR16* requested, UINT32* length) {
  const UINT32 size = CharSize(narrow);
  for (UINT32 i = 0; (i + 1) * size <= room; ++i) {
    UINT32 c = narrow ? stored[i] : ReadLe16(stored + 2 * i);
    // The difference test comes before the terminator test: a shorter requested name differs at
    // its own zero, so Requested is not read past its end.
    if (c != (UINT32)requested[i]) return NameMatch::Different;
    if (c == 0) {
      *length = (i + 1) * size;
      return NameMatch::Equal;
    }
  }
  return NameMatch::Damaged;
}

}  // namespace

NameMatch MatchRecordName(const LogicalArea& Area, const RecordHeader& Record, const CHAR16* Requested,
                          UINT32 NameAttributes, UINT32* DataOffset) {
  const bool narrow = Narrow(Area, NameAttributes);
  // NameAttributesOffset has placed that byte inside the record, so room cannot wrap, though it
  // may be 0. It spans name and data together, so a gap inside the data alone also rules out the
  // direct pointer.
  const UINT32 first = NameAttributes + 1, room = Record.End() - first;
  if (const UINT8* stored = Area.Direct(first, room)) {
    UINT32 length = 0;
    NameMatch m = MatchInPlace(stored, room, narrow, Requested, &length);
    if (m == NameMatch::Equal) *DataOffset = first + length;
    return m;
  }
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
