/*
 * Compares the processor state and the register values saved at entry with what the hand-off
 * should leave, and prints one verdict line per check. The control, segment and x87 registers are
 * read live, while RSP, RBX, RDX and RCX come from HandOffState. RunHandOffChecks follows the HOB
 * list only after RCX has been found to name a hand-off HOB.
 */
#include "board/qemu/dxe/handoff_checks.h"

#include "board/qemu/dxe/dxe_print.h"
#include "board/qemu/dxe/handoff_memory_checks.h"
#include "board/qemu/dxe/x64_cpu.h"
#include "core/processor.h"
#include "pi/hob.h"

namespace dxe {

namespace {

constexpr UINT32 kEfer = 0xC0000080u;

// Ends the line that Begin opened and hands the result back, so a check can print and return in
// one statement.
bool Verdict(bool Ok) {
  DebugText(Ok ? ": ok\n" : ": FAILED\n");
  return Ok;
}

void Begin(const char* What) {
  DebugText("DXE: check ");
  DebugText(What);
  DebugText(": ");
}

bool CheckLongMode() {
  const UINT64 efer = ReadMsr(kEfer);
  Begin("long mode");
  DebugText("EFER ");
  PrintHex(efer, 4);
  return Verdict((efer & 0x100) != 0 && (efer & 0x400) != 0);  // LME and LMA
}

bool CheckPaging() {
  const UINT64 cr0 = ReadCr0(), cr4 = ReadCr4();
  Begin("paging and PAE");
  DebugText("CR0 ");
  PrintHex(cr0, 8);
  DebugText(", CR4 ");
  PrintHex(cr4, 8);
  // CR0 must have both PG (bit 31) and PE (bit 0) set, hence the comparison with the full mask;
  // bit 5 of CR4 is PAE.
  return Verdict((cr0 & 0x80000001u) == 0x80000001u && (cr4 & 0x20) != 0);
}

bool CheckSelectors() {
  const UINT16 cs = ReadCs(), ds = ReadDs(), es = ReadEs(), ss = ReadSs();
  Begin("selectors");
  DebugText("CS ");
  PrintHex(cs, 2);
  DebugText(", DS ");
  PrintHex(ds, 2);
  DebugText(", ES ");
  PrintHex(es, 2);
  DebugText(", SS ");
  PrintHex(ss, 2);
  return Verdict(cs == 0x38 && ds == 0x30 && es == 0x30 && ss == 0x30);
}

bool CheckFpu() {
  const UINT16 fcw = ReadFpuControlWord();
  Begin("x87 control word");
  PrintHex(fcw, 4);
  return Verdict(fcw == 0x037F);
}

bool CheckStack(UINT64 Rsp) {
  Begin("stack alignment");
  DebugText("RSP ");
  PrintAddress(Rsp);
  DebugText(" at entry");
  // The return address takes 8 bytes, so RSP must stand 8 below a 16-byte boundary: 0x7FFFFF8
  // passes, 0x8000000 fails.
  return Verdict((Rsp + 8) % 16 == 0);
}

bool CheckRegisters(const HandOffState& State) {
  Begin("registers");
  DebugText("RBX ");
  PrintAddress(State.EntryRbx);
  DebugText(" (the entry point), RDX ");
  PrintAddress(State.EntryRdx);
  return Verdict(State.EntryRbx == State.EntryPoint && State.EntryRdx == 0);
}

bool CheckHobArgument(const VOID* HobList) {
  Begin("RCX names the hand-off HOB");
  DebugText("RCX ");
  PrintAddress(reinterpret_cast<UINTN>(HobList));
  const auto* h = static_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(HobList);
  const UINTN at = reinterpret_cast<UINTN>(HobList);
  // The null and alignment tests come first because the later terms read through the pointer.
  return Verdict(at != 0 && at % 8 == 0 && h->Header.HobType == EFI_HOB_TYPE_HANDOFF &&
                 h->Header.HobLength == sizeof(EFI_HOB_HANDOFF_INFO_TABLE) && h->EfiMemoryBottom <= at &&
                 at < h->EfiMemoryTop && h->EfiEndOfHobList > at);
}

}  // namespace

bool RunHandOffChecks(const HandOffState& State, bool* HobListUsable) {
  bool ok = CheckLongMode();
  // The call stands left of && so that this check still runs and prints after an earlier one
  // failed.
  ok = CheckPaging() && ok;
  ok = CheckSelectors() && ok;
  ok = CheckFpu() && ok;
  ok = CheckStack(State.EntryRsp) && ok;
  ok = CheckRegisters(State) && ok;
  *HobListUsable = CheckHobArgument(State.HobList);
  // The remaining checks walk the HOB list, so they are skipped when its start cannot be relied
  // on.
  if (!*HobListUsable) return false;
  ok = CheckMappings(State.HobList) && ok;
  ok = CheckModuleHob(State.HobList, State.EntryPoint) && ok;
  return ok;
}

}  // namespace dxe
