// Record names: narrow (8-bit) or UTF-16LE, stored right after the name-attributes byte
// and ended by a zero character that must lie inside the record.
#pragma once

#include "nvram/record.h"

namespace nvram {

enum class NameMatch : UINT8 { Equal, Different, Damaged };

// Compares the requested UTF-16 name with the record's, terminator included and with no
// case folding; a narrow stored byte matches only the unit of the same value. Equal gives
// the logical offset of the first data byte. Damaged: the names agree up to the record's
// end, where the stored name has no terminator.
NameMatch MatchRecordName(const LogicalArea& Area, const RecordHeader& Record, const CHAR16* Requested,
                          UINT32 NameAttributes, UINT32* DataOffset);

// The bytes a UTF-16 copy of the record's name takes, terminator included. False when the
// stored name has no terminator inside the record.
bool RecordNameBytes(const LogicalArea& Area, const RecordHeader& Record, UINT32 NameAttributes, UINT32* Bytes);

// Writes the name as UTF-16, terminator included; a narrow name is widened byte by byte.
// Bytes is what RecordNameBytes gave.
void CopyRecordName(const LogicalArea& Area, UINT32 NameAttributes, UINT32 Bytes, CHAR16* Out);

}  // namespace nvram
