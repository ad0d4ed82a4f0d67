// The two records an S3 resume on this board depends on, both in low RAM (board_map.h):
// - the memory record, which every normal boot's MemoryInit writes: the region it keeps out of
//   the resumed system's hands (a reserved allocation in the HOB list) for PEI to run in on
//   the way back;
// - the wake record, which the resumed system writes before it suspends: where PEI jumps at the
//   end of the resume. Only its header is the board's; what follows belongs to its writer.
// A record is sealed by its checksum: its dwords, checksum included, add up to 0.
#pragma once

#include "pi/base.h"

namespace board {

#define BOARD_S3_MEMORY_SIGNATURE 0x524D3353u  // "S3MR"
#define BOARD_S3_WAKE_SIGNATURE 0x4B573353u    // "S3WK"

struct S3MemoryRecord {
  UINT32 Signature;
  UINT32 Length;  // sizeof(S3MemoryRecord)
  UINT64 Base;
  UINT64 Size;
  UINT32 Reserved;
  UINT32 Checksum;
};
static_assert(sizeof(S3MemoryRecord) == 32, "memory record layout");
static_assert(__builtin_offsetof(S3MemoryRecord, Base) == 8, "memory record layout");

struct S3WakeRecordHeader {
  UINT32 Signature;
  UINT32 Length;        // the whole record, header included, a multiple of 4
  UINT32 WakingVector;  // entered in 32-bit flat protected mode, paging off, interrupts off
  UINT32 Checksum;      // over the whole record
};
static_assert(sizeof(S3WakeRecordHeader) == 16, "wake record header layout");

enum class S3RecordState : UINT32 {
  Valid,
  Missing,      // no signature: nothing was recorded
  BadLength,    // a length the record cannot have
  BadChecksum,  // the contents changed after sealing
  BadContent,   // sealed, but what it says cannot be used
};

// Text for the log: "valid", "missing", "bad length", "bad checksum", "bad content".
const char* S3RecordStateName(S3RecordState State);

// Sets the Checksum field (at ChecksumOffset) so that the Length bytes at Record, read as
// dwords, add up to 0. Length is a multiple of 4.
void SealS3Record(VOID* Record, UINT32 Length, UINT32 ChecksumOffset);
// True when the Length bytes at Record, as dwords, add up to 0.
bool S3RecordSumsToZero(const VOID* Record, UINT32 Length);

// The memory record as found: its region must be page-aligned, at least 256 KiB, above 1 MiB
// and below 4 GiB.
S3RecordState CheckS3MemoryRecord(const S3MemoryRecord& Record);
// The wake record as found, at most MaxLength bytes long; its waking vector must be non-zero.
S3RecordState CheckS3WakeRecord(const S3WakeRecordHeader* Record, UINT32 MaxLength);

// Fills and seals a memory record for [Base, Base + Size).
void WriteS3MemoryRecord(S3MemoryRecord* Record, UINT64 Base, UINT64 Size);

}  // namespace board
