// The board's stand-in for a DXE core: a 64-bit image that the DXE IPL loads and calls in
// long mode. It checks the hand-off, prints the HOB list as DXE sees it and ends the QEMU
// run with BOARD_EXIT_HANDOFF_VERIFIED, or BOARD_EXIT_HANDOFF_FAILED when anything is off.
#include "board/qemu/board_map.h"
#include "board/qemu/core/boot_summary.h"
#include "board/qemu/dxe/boot_remainder.h"
#include "board/qemu/dxe/dxe_print.h"
#include "board/qemu/dxe/exceptions.h"
#include "board/qemu/dxe/handoff_checks.h"
#include "board/qemu/dxe/hob_dump.h"
#include "board/qemu/dxe/measured_boot.h"
#include "board/qemu/dxe/s3_cycle.h"
#include "board/qemu/dxe/verify_cost.h"
#include "board/qemu/dxe/x64_cpu.h"
#include "core/processor.h"

extern "C" void DxeStandInEntry();

extern "C" void DxeStandInMain(const VOID* HobList, UINT64 EntryRsp, UINT64 EntryRdx, UINT64 EntryRbx) {
  using namespace dxe;
  // The cost of the boot ends here; the checks below are not part of it.
  const UINT64 entry = ReadTsc();
  const UINT64 instructions = board::InstructionsSinceReset();
  InstallExceptionHandlers();
  DebugText("DXE: stand-in running at ");
  PrintAddress(reinterpret_cast<UINTN>(&DxeStandInEntry));
  DebugText(" with the HOB list at ");
  PrintAddress(reinterpret_cast<UINTN>(HobList));
  DebugChar('\n');
  const HandOffState state = {HobList, EntryRsp, reinterpret_cast<UINTN>(&DxeStandInEntry), EntryRbx, EntryRdx};
  bool usable = false;
  bool ok = RunHandOffChecks(state, &usable);
  // A list that RCX does not lead to is not walked at all.
  if (usable) ok = DumpHobList(HobList) && ok;
  if (usable) ok = CheckMeasuredBoot(HobList) && ok;
  board::PrintInstructionCount(instructions, "the DXE entry");
  board::PrintPhaseSplit(entry);
  if (usable) PrintMeasurementCost(HobList);
  board::PrintTemporaryRamUse();
  if (usable) PrintVerificationCost(HobList);
  if (usable) PrintBootRemainder(instructions, HobList);
  DebugText(ok ? "DXE: hand-off verified\n" : "DXE: hand-off check FAILED\n");
  // Only a verified hand-off suspends (when the boot script asks for S3 cycles).
  if (ok) SuspendWhenAsked(HobList);
  DebugText("board: end of the run, exit value 0x");
  DebugHex(ok ? BOARD_EXIT_HANDOFF_VERIFIED : BOARD_EXIT_HANDOFF_FAILED, 2);
  DebugChar('\n');
  PortWrite8(BOARD_EXIT_PORT, ok ? BOARD_EXIT_HANDOFF_VERIFIED : BOARD_EXIT_HANDOFF_FAILED);
  Halt();
}

// Microsoft x64 entry: RCX holds the HOB list. RSP, RDX and RBX as found go to the checks
// (RDX, R8, R9); the call below gets its 32-byte home area, and RSP is 16-byte aligned there
// when the hand-off aligned it.
__asm__(R"(
  .text
  .globl DxeStandInEntry
DxeStandInEntry:
  movq  %rdx, %r8
  movq  %rbx, %r9
  movq  %rsp, %rdx
  subq  $40, %rsp
  callq DxeStandInMain
1:
  cli
  hlt
  jmp   1b
)");
