// The file of status-value meanings in the boot volume: written at build time from the
// board's table (board/qemu/meanings/), read in place by the core's status-code listener, so
// that the texts take room in the flash but not in the core image.
//
// A RAW file: a header, Count records sorted by value (the table's order kept among equal
// values), NameCount name records (the EFI_STATUS values and PPIs the log names beside their
// numbers, the two name types below), then the texts, each ended by a zero byte; the file's last byte is one of those zeros. A
// record's Text is the offset of its text from the start of the file. The names come apart
// from the meanings, so that the meaning looked up for every report is found no slower.
#pragma once

#include "pi/guid.h"

PI_GUID(gBoardStatusMeaningsFileGuid, 0x6B2E4D19, 0x83C5, 0x4A0F, 0x9D, 0x27, 0xE1, 0x5C, 0x40, 0xB8, 0x36, 0x7A);

#pragma pack(push, 1)
struct StatusMeaningsHeader {
  UINT32 Signature;
  UINT32 Count;
  UINT32 NameCount;
};

struct StatusMeaningRecord {
  UINT32 Value;
  UINT8 Type;    // the type byte of the report's code type, or kStatusMeaningAnyType
  UINT8 Length;  // of the text, when below 256 and not a PPI name; 0: up to its zero
  UINT16 Text;
};
#pragma pack(pop)
static_assert(sizeof(StatusMeaningsHeader) == 12, "meanings header is 12 bytes");
static_assert(sizeof(StatusMeaningRecord) == 8, "meaning record is 8 bytes");

constexpr UINT32 kStatusMeaningsSignature = 0x4E4D5342;  // "BSMN"
// Values whose effect goes by value alone (the beep patterns that never end): their meaning
// holds for a report of any type that has no meaning of its own.
constexpr UINT8 kStatusMeaningAnyType = 0xFF;
// An EFI_STATUS name ("EFI_NOT_FOUND"): Value is the status.
constexpr UINT8 kStatusMeaningStatusName = 0xFE;
// A PPI name ("gEfiPeiStallPpiGuid"): Value is the GUID's first 32 bits, and the text is the
// whole GUID's 16 bytes followed by the name.
constexpr UINT8 kStatusMeaningPpiName = 0xFD;
