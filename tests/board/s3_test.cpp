// The board's S3 decisions on the host: the records a resume depends on, the choice between a
// normal boot and a resume, the waking vectors it accepts, and the region MemoryInit keeps.
#include <gtest/gtest.h>

#include <cstring>

#include "board/qemu/board_ids.h"
#include "board/qemu/board_map.h"
#include "board/qemu/lib/s3_records.h"
#include "board/qemu/peim/boot_mode/boot_choice.h"
#include "board/qemu/peim/memory_init/memory_size.h"

using namespace board;

namespace {

// The fields come from the production writer, which seals whatever region it is given, sound or
// not. A test can therefore damage one field afterwards, or pass an unusable region, and know
// which check has to object.
S3MemoryRecord SealedMemory(UINT64 Base, UINT64 Size) {
  S3MemoryRecord r{};
  WriteS3MemoryRecord(&r, Base, Size);
  return r;
}

// The payload stands for data the writer appends to the header. Length and Checksum cover both, so
// the record is checked as a single block.
struct WakeRecord {
  S3WakeRecordHeader Header;
  UINT32 Payload[4];
};

WakeRecord SealedWake(UINT32 Vector) {
  WakeRecord r{};
  // Length takes in the payload as well as the header. Checksum starts at 0 and is filled in by
  // the seal below.
  r.Header = {BOARD_S3_WAKE_SIGNATURE, sizeof r, Vector, 0};
  for (UINT32 i = 0; i < 4; i++) r.Payload[i] = 0x11111111u * (i + 1);
  // Sealing comes last, because a later change to the vector or payload would no longer match the
  // checksum.
  SealS3Record(&r, sizeof r, offsetof(S3WakeRecordHeader, Checksum));
  return r;
}

}  // namespace

TEST(S3MemoryRecord, SealedRecordIsValidAndEachDamageIsNamed) {
  EXPECT_EQ(CheckS3MemoryRecord(SealedMemory(0x03F00000, 0x100000)), S3RecordState::Valid);
  // An all-zero record counts as absent, not as damaged.
  S3MemoryRecord blank{};
  EXPECT_EQ(CheckS3MemoryRecord(blank), S3RecordState::Missing);
  S3MemoryRecord flipped = SealedMemory(0x03F00000, 0x100000);
  flipped.Base ^= 0x1000;  // still page-aligned: only the checksum can tell
  EXPECT_EQ(CheckS3MemoryRecord(flipped), S3RecordState::BadChecksum);
  S3MemoryRecord longer = SealedMemory(0x03F00000, 0x100000);
  // The record is not sealed again after this, yet the answer wanted is BadLength, not
  // BadChecksum.
  longer.Length = 64;
  EXPECT_EQ(CheckS3MemoryRecord(longer), S3RecordState::BadLength);
}

TEST(S3MemoryRecord, SealedButUnusableRegionsAreBadContent) {
  // Each region is sealed correctly, so only the judgement of base and size can refuse it. For
  // example, 0xFFF00000 + 0x200000 ends at 0x100100000, 1 MiB beyond the 32-bit range.
  const struct {
    UINT64 Base, Size;
  } cases[] = {
      {0x03F00800, 0x100000},       // not page-aligned
      {0x03F00000, 0x1000},         // too small to run PEI in
      {0x00000000, 0x100000},       // low RAM, which every boot rewrites
      {0xFFF00000, 0x200000},       // past 4 GiB
      {0x100000000ull, 0x100000},   // not reachable by 32-bit PEI
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckS3MemoryRecord(SealedMemory(c.Base, c.Size)), S3RecordState::BadContent) << std::hex << c.Base;
}

TEST(S3WakeRecord, ValidatesWithinTheRoomItIsGiven) {
  WakeRecord r = SealedWake(0x07FE4000);
  EXPECT_EQ(CheckS3WakeRecord(&r.Header, sizeof r), S3RecordState::Valid);
  // The record claims 4 bytes more than the room, so trusting its Length would read past the end.
  EXPECT_EQ(CheckS3WakeRecord(&r.Header, sizeof r - 4), S3RecordState::BadLength) << "longer than its room";
  r.Payload[2] ^= 1;  // the writer's own data is sealed too
  EXPECT_EQ(CheckS3WakeRecord(&r.Header, sizeof r), S3RecordState::BadChecksum);
  WakeRecord odd = SealedWake(0x07FE4000);
  // This length fits the room and still covers the header, but it is not a multiple of 4.
  odd.Header.Length = sizeof odd - 2;
  EXPECT_EQ(CheckS3WakeRecord(&odd.Header, sizeof odd), S3RecordState::BadLength);
  odd.Header.Length = 8;  // shorter than its own header
  EXPECT_EQ(CheckS3WakeRecord(&odd.Header, sizeof odd), S3RecordState::BadLength);
  WakeRecord none = SealedWake(0);
  // The checksum is right here, so it is the zero waking vector that is refused.
  EXPECT_EQ(CheckS3WakeRecord(&none.Header, sizeof none), S3RecordState::BadContent);
  WakeRecord unsigned_{};
  EXPECT_EQ(CheckS3WakeRecord(&unsigned_.Header, sizeof unsigned_), S3RecordState::Missing);
}

TEST(BootChoice, SignalsAndRecordsDecide) {
  // A wake needs both signals: bit 15 of the PM1 status and 0xFE in the CMOS shutdown status. The
  // last two constants carry one each.
  const WakeSignals cold{0x0001, 0x00}, woke{0x8101, 0xFE}, chipsetOnly{0x8001, 0x00}, rtcOnly{0x0001, 0xFE};
  const S3RecordState V = S3RecordState::Valid, M = S3RecordState::Missing, C = S3RecordState::BadChecksum;
  // Signals are judged first, then the memory record, then the wake record: with both records
  // damaged the answer is NoMemoryRecord. Status is 0 for the two outcomes that are not failed
  // resumes.
  const struct {
    WakeSignals Signals;
    S3RecordState Memory, Wake;
    BootChoice Want;
    EFI_STATUS_CODE_VALUE Status;
  } cases[] = {
      {cold, V, V, BootChoice::Normal, 0},  // records left from an earlier resume do not make a wake
      {cold, M, M, BootChoice::Normal, 0},
      {woke, V, V, BootChoice::S3Resume, 0},
      {chipsetOnly, V, V, BootChoice::SignalsDisagree, BOARD_SC_S3_RESUME_FAILED},
      {rtcOnly, V, V, BootChoice::SignalsDisagree, BOARD_SC_S3_RESUME_FAILED},
      {woke, M, V, BootChoice::NoMemoryRecord, BOARD_SC_S3_MEMORY_FAILURE},
      {woke, C, C, BootChoice::NoMemoryRecord, BOARD_SC_S3_MEMORY_FAILURE},
      {woke, V, C, BootChoice::NoWakeRecord, BOARD_SC_S3_RESUME_FAILED},
      {woke, V, M, BootChoice::NoWakeRecord, BOARD_SC_S3_RESUME_FAILED},
  };
  for (const auto& c : cases) {
    const BootChoice got = ChooseBoot(c.Signals, c.Memory, c.Wake);
    EXPECT_EQ(got, c.Want) << std::hex << c.Signals.Pm1Status << " " << (int)c.Signals.CmosShutdown;
    EXPECT_EQ(FallbackStatusValue(got), c.Status);
  }
}

TEST(BootChoice, WakingVectorMustBeTheResumedSystems) {
  const UINT64 region = 0x03F00000, size = 0x100000;
  EXPECT_TRUE(WakingVectorUsable(0x07FE4000, region, size));
  EXPECT_TRUE(WakingVectorUsable(0x00002000, region, size)) << "right above the reserved low pages";
  // The list includes the first and last byte of the S3 region, 0x03F00000 and 0x03FFFFFF, so both
  // edges are tested. 0xFFFFFFF0 is the x86 reset vector.
  for (UINT32 v : {0x00000740u, 0x00080000u, 0x0008FFFFu, 0x000F0000u, 0x03F00000u, 0x03FFFFFFu, 0xFFFFFFF0u})
    EXPECT_FALSE(WakingVectorUsable(v, region, size)) << std::hex << v;
}

TEST(MemoryPlan, KeepsTheS3RegionBelowPermanentMemoryInRam) {
  MemoryMap map{};
  map.Ranges[0] = {0, 0x9FC00};
  // RAM ends at 0x100000 + 0x07F00000 = 0x08000000, which is 128 MiB.
  map.Ranges[1] = {0x100000, 0x07F00000};
  map.RangeCount = 2;
  ASSERT_TRUE(PlanMemory(&map));
  EXPECT_EQ(map.PeiBase, 0x04000000u);
  EXPECT_EQ(map.S3Base + map.S3Size, map.PeiBase);
  EXPECT_EQ(map.S3Size, (UINT64)BOARD_S3_REGION_SIZE);
  EXPECT_TRUE(InsideRam(map, map.S3Base, map.S3Size));
  // The planner and the record check have to agree: a planned region that the check refused could
  // never be resumed from.
  EXPECT_EQ(CheckS3MemoryRecord(SealedMemory(map.S3Base, map.S3Size)), S3RecordState::Valid);

  MemoryMap small{};  // 20 MiB: permanent memory from 16 MiB, the region right below
  small.Ranges[0] = {0x100000, 0x01300000};
  small.RangeCount = 1;
  ASSERT_TRUE(PlanMemory(&small));
  // 16 MiB less the 1 MiB region: 0x01000000 - 0x100000 = 0x00F00000.
  EXPECT_EQ(small.S3Base, 0x00F00000u);
  EXPECT_TRUE(InsideRam(small, small.S3Base, small.S3Size));
}

TEST(MemoryPlan, InsideRamRejectsHolesAndTheLegacyWindow) {
  MemoryMap map{};
  map.Ranges[0] = {0, 0x9FC00};
  map.Ranges[1] = {0x100000, 0x07F00000};
  map.RangeCount = 2;
  EXPECT_FALSE(InsideRam(map, 0x08000000, 0x100000)) << "past the end of RAM";
  // The start is in RAM, but the end is 0x08080000, 512 KiB too far.
  EXPECT_FALSE(InsideRam(map, 0x07F80000, 0x100000)) << "runs past the end";
  EXPECT_FALSE(InsideRam(map, 0x00090000, 0x20000)) << "into the legacy window";
  EXPECT_FALSE(InsideRam(map, 0x00001000, 0)) << "empty";
  // The sum wraps to 0x1000, an address inside the first range, so comparing only the computed end
  // would accept it.
  EXPECT_FALSE(InsideRam(map, 0xFFFFFFFFFFFFF000ull, 0x2000)) << "wraps";
}
