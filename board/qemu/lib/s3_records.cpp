/*
 * Seals and checks the two records that an S3 resume relies on. Both checks go from cheap to
 * costly: signature, length, checksum, and only then the contents, so the state returned names the
 * first test that failed. Sealing and checking share one dword sum, which is what makes a freshly
 * sealed record pass.
 */
#include "board/qemu/lib/s3_records.h"

namespace board {

namespace {

constexpr UINT64 k1MiB = 0x100000;
constexpr UINT64 k4GiB = 0x100000000ull;
constexpr UINT64 kMinRegion = 0x40000;

UINT32 DwordSum(const VOID* Record, UINT32 Length) {
  const volatile UINT32* words = static_cast<const volatile UINT32*>(Record);
  UINT32 sum = 0;
  // The sum wraps modulo 2^32, and bytes past the last whole dword would not be counted, hence the
  // multiple-of-4 rule for lengths.
  for (UINT32 i = 0; i < Length / 4; i++) sum += words[i];
  return sum;
}

}  // namespace

const char* S3RecordStateName(S3RecordState State) {
  switch (State) {
    case S3RecordState::Valid: return "valid";
    case S3RecordState::Missing: return "missing";
    case S3RecordState::BadLength: return "bad length";
    case S3RecordState::BadChecksum: return "bad checksum";
    case S3RecordState::BadContent: return "bad content";
  }
  return "unknown";
}

void SealS3Record(VOID* Record, UINT32 Length, UINT32 ChecksumOffset) {
  // The field is cleared first so that its old value stays out of the sum. If the other dwords add
  // up to 0x10, 0xFFFFFFF0 is stored and the total wraps to 0.
  auto* checksum = reinterpret_cast<volatile UINT32*>(static_cast<UINT8*>(Record) + ChecksumOffset);
  *checksum = 0;
  *checksum = 0u - DwordSum(Record, Length);
}

bool S3RecordSumsToZero(const VOID* Record, UINT32 Length) { return DwordSum(Record, Length) == 0; }

S3RecordState CheckS3MemoryRecord(const S3MemoryRecord& Record) {
  if (Record.Signature != BOARD_S3_MEMORY_SIGNATURE) return S3RecordState::Missing;
  if (Record.Length != sizeof Record) return S3RecordState::BadLength;
  if (!S3RecordSumsToZero(&Record, sizeof Record)) return S3RecordState::BadChecksum;
  const UINT64 base = Record.Base, size = Record.Size;
  // The size is compared with the room left below 4 GiB, as Base + Size could overflow. Base
  // 0xFFFC0000 with size 0x40000 just fits; one more page gives BadContent.
  const bool placed = (base & 0xFFF) == 0 && (size & 0xFFF) == 0 && size >= kMinRegion && base >= k1MiB &&
                      base < k4GiB && size <= k4GiB - base;
  return placed ? S3RecordState::Valid : S3RecordState::BadContent;
}

S3RecordState CheckS3WakeRecord(const S3WakeRecordHeader* Record, UINT32 MaxLength) {
  if (Record->Signature != BOARD_S3_WAKE_SIGNATURE) return S3RecordState::Missing;
  const UINT32 length = Record->Length;
  // The length comes from the record itself, so it is bounded before the sum uses it; otherwise
  // the sum could read past MaxLength.
  if (length < sizeof *Record || length > MaxLength || length % 4 != 0) return S3RecordState::BadLength;
  if (!S3RecordSumsToZero(Record, length)) return S3RecordState::BadChecksum;
  return Record->WakingVector != 0 ? S3RecordState::Valid : S3RecordState::BadContent;
}

void WriteS3MemoryRecord(S3MemoryRecord* Record, UINT64 Base, UINT64 Size) {
  Record->Signature = BOARD_S3_MEMORY_SIGNATURE;
  Record->Length = sizeof *Record;
  Record->Base = Base;
  Record->Size = Size;
  // Every field counts in the checksum, so all of them, this one included, are set before sealing.
  Record->Reserved = 0;
  SealS3Record(Record, sizeof *Record, __builtin_offsetof(S3MemoryRecord, Checksum));
}

}  // namespace board
