/*
 * Runs a suspend-to-RAM test that spans several wakes. The first pass builds a wake record, fills
 * a memory range with a pattern and suspends; each wake enters DxeResumeMain, which checks record
 * and pattern and then either suspends again or ends the run with an exit value. Control never
 * returns through the suspend, so state passes from one cycle to the next only in memory: the wake
 * record, its sealed copy gSealed and the pattern. The record must be complete before it is
 * sealed, and sealed before it is copied.
 */
#include "board/qemu/dxe/s3_cycle.h"

#include "board/qemu/dxe/measured_boot.h"

#include "board/qemu/board_ids.h"
#include "board/qemu/board_map.h"
#include "board/qemu/core/boot_summary.h"
#include "board/qemu/dxe/dxe_print.h"
#include "board/qemu/dxe/exceptions.h"
#include "board/qemu/dxe/memory_pattern.h"
#include "board/qemu/dxe/s3_wake_record.h"
#include "board/qemu/dxe/x64_cpu.h"
#include "board/qemu/lib/fw_cfg.h"
#include "board/qemu/lib/s3_fallback_hob.h"
#include "core/hob_range.h"
#include "core/processor.h"

extern "C" void DxeWake32();
extern "C" void DxeWake64();

namespace dxe {

namespace {

constexpr UINT64 kPatternSize = 4ull << 20;
constexpr UINT64 kPatternSeed = 0x53335F5041545445ull;
constexpr UINT32 kDamageWakeRecord = 1;
constexpr UINT32 kDamageMemoryRecord = 2;

// The record as sealed before the last suspend, kept in the stand-in's own memory.
DxeWakeRecord gSealed = {};

// Reads at most Capacity bytes of the fw_cfg file Name into Buffer: the count read, or -1
// when there is no such file (or no fw_cfg device).
INT32 ReadOption(const char* Name, UINT8* Buffer, UINT32 Capacity) {
  board::FwCfgFile file{};
  if (board::FwCfgFindFile(Name, &file) != EFI_SUCCESS) return -1;
  // A file longer than the buffer is cut to Capacity without an error, so callers see only its
  // first bytes.
  const UINT32 n = file.Size < Capacity ? file.Size : Capacity;
  if (board::FwCfgRead(file.Selector, Buffer, n) != EFI_SUCCESS) return -1;
  return (INT32)n;
}

UINT32 DecimalOption(const char* Name) {
  UINT8 text[12];
  const INT32 n = ReadOption(Name, text, sizeof text);
  UINT32 v = 0;
  // Stops at the first character that is not a digit, so "3\n" gives 3; a missing file (n is -1)
  // or an empty one gives 0.
  for (INT32 i = 0; i < n && text[i] >= '0' && text[i] <= '9'; i++) v = v * 10 + (text[i] - '0');
  return v;
}

// fw_cfg "opt/board/s3-damage": "memory" spoils the board's memory record, anything else the
// wake record's checksum, before the last suspend; no file, no damage.
UINT32 DamageAsked() {
  // One byte more than is read, so the text stays zero-terminated.
  UINT8 text[8] = {};
  const INT32 n = ReadOption("opt/board/s3-damage", text, sizeof text - 1);
  if (n < 0) return 0;
  const char memory[] = "memory";
  // The terminating zero is compared too, so only the exact word matches: "memory" followed by a
  // newline counts as wake-record damage.
  for (UINT32 i = 0; i < sizeof memory; i++)
    if (text[i] != (UINT8)memory[i]) return kDamageWakeRecord;
  return kDamageMemoryRecord;
}

// The bottom 4 MiB (or less) of the free range the hand-off leaves to DXE, in whole pages.
void ChoosePattern(const VOID* HobList, DxeWakeRecord* Record) {
  const auto* h = static_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(HobList);
  // The bottom is rounded up and the top down, so the pattern stays inside the free range: a
  // bottom of 0x801234 gives a base of 0x802000.
  const UINT64 base = (h->EfiFreeMemoryBottom + 0xFFF) & ~0xFFFull;
  const UINT64 top = h->EfiFreeMemoryTop & ~0xFFFull;
  // The comparison keeps the unsigned subtraction from wrapping when no whole page is left; the
  // pattern length is then 0.
  const UINT64 room = top > base ? top - base : 0;
  Record->PatternBase = base;
  Record->PatternLength = room < kPatternSize ? room : kPatternSize;
  Record->PatternSeed = kPatternSeed;
}

// Where the waking code finds what it needs to return to long mode.
void RecordContext(DxeWakeRecord* Record) {
  UINT16 limit = 0;
  UINT64 gdt = 0;
  StoreGdtr(&limit, &gdt);
  Record->PageTables = ReadCr3();
  // Each wake starts again from this stack pointer and overwrites what lay below it. That is
  // harmless because Suspend does not return to those frames.
  Record->Stack = ReadRsp() & ~0xFull;
  Record->GdtLimit = limit;
  // The waking code loads the GDT and makes its far jump in 32-bit mode, so the GDT and DxeWake64
  // must both lie below 4 GiB.
  Record->GdtBase = (UINT32)gdt;
  Record->LongModeEntry = (UINT32)(UINTN)&DxeWake64;
  Record->CodeSelector = ReadCs();
}

[[noreturn]] void Suspend(DxeWakeRecord* Record) {
  SaveTpmStateForSuspend();
  // The checksum covers the resume count as well, so the record is sealed anew before every
  // suspend, after its last change.
  board::SealS3Record(Record, sizeof *Record, __builtin_offsetof(board::S3WakeRecordHeader, Checksum));
  // Copied before any damage is done, so that a spoiled wake record differs from the copy after a
  // wake.
  gSealed = *Record;
  // True only for the final suspend: with 3 cycles asked for, when Resumes is 2. The earlier
  // cycles run undamaged.
  const bool damage = Record->DamageBeforeLast != 0 && Record->Resumes + 1 == Record->Cycles;
  DebugText("DXE: suspending to RAM, cycle ");
  DebugDecimal(Record->Resumes + 1);
  DebugText(" of ");
  DebugDecimal(Record->Cycles);
  DebugText(": pattern over ");
  PrintRange(Record->PatternBase, Record->PatternLength);
  DebugText(", wake record at ");
  PrintAddress(BOARD_S3_WAKE_RECORD);
  DebugText(", waking vector ");
  PrintAddress(Record->Header.WakingVector);
  DebugChar('\n');
  if (damage && Record->DamageBeforeLast == kDamageMemoryRecord) {
    // Flips a single bit in the dword at byte offset 8 of the board's memory record.
    volatile UINT32* base = reinterpret_cast<volatile UINT32*>((UINTN)BOARD_S3_MEMORY_RECORD) + 2;
    *base = *base ^ 0x00010000;
    DebugText("DXE: damaging the board's memory record before this suspend\n");
  } else if (damage) {
    Record->Header.Checksum ^= 0x00A50000;
    DebugText("DXE: damaging the wake record's checksum before this suspend\n");
  }
  // Execution goes on at the waking vector, not after this write; Halt holds the processor until
  // the machine sleeps.
  PortWrite16(BOARD_PM1_CONTROL, BOARD_PM1_SUSPEND_TO_RAM);
  Halt();
}

bool SameBytes(const void* A, const void* B, UINT32 Size) {
  const UINT8* a = static_cast<const UINT8*>(A);
  const UINT8* b = static_cast<const UINT8*>(B);
  for (UINT32 i = 0; i < Size; i++)
    if (a[i] != b[i]) return false;
  return true;
}

// A fallback HOB means the board saw this stand-in's last suspend and could not resume it.
bool FollowsFailedWake(const VOID* HobList) {
  // The search takes its starting point in this variable and leaves the HOB it found there.
  VOID* at = const_cast<VOID*>(HobList);
  if (EfiError(NextGuidHobInRange(HobRangeOf(HobList), &gBoardS3FallbackHobGuid, &at))) return false;
  const auto* hob = static_cast<const board::S3FallbackHob*>(at);
  DebugText("DXE: this boot follows a wake the board did not resume (status 0x");
  DebugHex(hob->StatusValue, 8);
  DebugText("): no further suspend\n");
  return true;
}

}  // namespace

void SuspendWhenAsked(const VOID* HobList) {
  const UINT32 cycles = DecimalOption("opt/board/s3-cycles");
  // Without this stop, a failed wake that leads to a fresh boot would suspend again on the same
  // options.
  if (cycles == 0 || FollowsFailedWake(HobList)) return;
  DxeWakeRecord* r = WakeRecord();
  *r = DxeWakeRecord{};
  r->Header.Signature = BOARD_S3_WAKE_SIGNATURE;
  r->Header.Length = sizeof *r;
  r->Header.WakingVector = (UINT32)(UINTN)&DxeWake32;
  r->Cycles = cycles;
  r->DamageBeforeLast = DamageAsked();
  ChoosePattern(HobList, r);
  RecordContext(r);
  // The pattern is written once, before the first suspend; later cycles check the same bytes again
  // without refilling them.
  FillPattern(r->PatternBase, r->PatternLength, r->PatternSeed);
  Suspend(r);
}

}  // namespace dxe

using namespace dxe;

extern "C" void DxeResumeMain(UINT64 WakeStamp) {
  // The wake record restores the GDT but carries no interrupt table, so the handlers go in before
  // the checks touch memory.
  InstallExceptionHandlers();
  const UINT64 reset = *(const volatile UINT64*)BOARD_SEC_RESET_TSC;
  DebugText("DXE: back at the waking vector, in long mode again\n");
  board::PrintInstructionCount(WakeStamp - reset, "the waking vector");
  board::PrintPhaseSplit(WakeStamp);
  DxeWakeRecord* r = WakeRecord();
  const bool recordOk = SameBytes(r, &gSealed, sizeof *r) && board::S3RecordSumsToZero(r, sizeof *r);
  const PatternDifference d = CheckPattern(r->PatternBase, r->PatternLength, r->PatternSeed);
  const bool ok = recordOk && d.Words == 0;
  // Counted only after the comparison, since a changed count would make the record differ from
  // gSealed.
  r->Resumes++;
  if (ok) {
    DebugText("DXE: resumed from S3, memory intact (resume ");
    DebugDecimal(r->Resumes);
    DebugText(" of ");
    DebugDecimal(r->Cycles);
    DebugText(")\n");
  } else {
    DebugText("DXE: resumed from S3, but ");
    if (!recordOk) DebugText("the wake record differs from the one sealed before the suspend; ");
    DebugDecimal(d.Words);
    DebugText(" words of the pattern differ");
    if (d.Words != 0) {
      DebugText(", the first at ");
      PrintAddress(d.FirstBad);
    }
    DebugText(": FAILED\n");
  }
  // A failed check ends the run at once, even with cycles left. Otherwise Suspend seals the new
  // count and does not return.
  if (ok && r->Resumes < r->Cycles) Suspend(r);
  const UINT8 value = ok ? BOARD_EXIT_S3_RESUMED : BOARD_EXIT_S3_RESUME_FAILED;
  DebugText("board: end of the run, exit value 0x");
  DebugHex(value, 2);
  DebugChar('\n');
  // Halt keeps the processor here should the write to the exit port return.
  PortWrite8(BOARD_EXIT_PORT, value);
  Halt();
}
