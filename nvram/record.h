// One record of the store: its header, the place of its fields, its attribute word.
#pragma once

#include "nvram/store_area.h"

namespace nvram {

struct RecordHeader {
  UINT32 Start;  // logical offset of the record's first byte
  UINT32 Size;
  UINT8 State;
  UINT32 End() const { return Start + Size; }
  bool Active() const { return (State & RECORD_ACTIVE) != 0; }
  bool Keyed() const { return (State & RECORD_GUID_KEY) != 0; }
  bool Extended() const { return (State & RECORD_EXTENDED) != 0; }
};

// Reads the header at logical offset p. False ends the walk: the header does not lie
// inside the record area, or reads erased, or has a Size below the header's own four
// bytes (0 included), or fails its check, or the record it describes runs past the record
// area. Any other Size can be stepped over, whatever the record's fields hold.
[[gnu::always_inline]] bool ReadRecordHeader(const LogicalArea& Area, UINT32 p, RecordHeader* Header);

// The logical offset of the name-attributes byte. False when the record's Size leaves no
// room for the GUID reference, the extension and that byte.
bool NameAttributesOffset(const RecordHeader& Header, UINT32* Offset);

// The attribute word reported for a record with this name-attributes byte.
UINT32 AttributeWord(UINT8 NameAttributes);

}  // namespace nvram
