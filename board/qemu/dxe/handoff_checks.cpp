#include "board/qemu/dxe/handoff_checks.h"

#include "board/qemu/dxe/dxe_print.h"
#include "board/qemu/board_map.h"
#include "board/qemu/dxe/handoff_hob_checks.h"
#include "board/qemu/dxe/handoff_image_check.h"
#include "board/qemu/dxe/handoff_memory_checks.h"
#include "board/qemu/dxe/handoff_verdict.h"
#include "board/qemu/dxe/x64_cpu.h"
#include "core/processor.h"
#include "pi/hob.h"

namespace dxe {

namespace {

constexpr UINT32 kEfer = 0xC0000080u;

void Begin(const char* What) { BeginCheck(What); }

UINT16 ReadFs() {
  UINT16 v;
  __asm__ volatile("mov %%fs, %0" : "=r"(v));
  return v;
}

UINT16 ReadGs() {
  UINT16 v;
  __asm__ volatile("mov %%gs, %0" : "=r"(v));
  return v;
}

// What SEC leaves (board/qemu/sec/): CR0 with PE (ET reads 1, caches on), CR4 and EFER 0, the
// x87 control word BOARD_SEC_X87_CONTROL_WORD, FS and GS with the flat 32-bit data selector.
// The switch adds CR0.PG, CR4 PAE|OSFXSR|OSXMMEXCPT, EFER.LME (the processor LMA) and loads
// the control word 0x037F; it leaves FS and GS alone.
constexpr UINT64 kSecCr0 = 0x00000011, kSwitchCr0 = 0x80000000;
constexpr UINT64 kSecCr4 = 0, kSwitchCr4 = 0x620;
constexpr UINT64 kSecEfer = 0, kSwitchEfer = 0x500;
constexpr UINT16 kSecFlatData = 0x08;
constexpr UINT16 kHandOffControlWord = 0x037F;

bool CheckLongMode() {
  const UINT64 efer = ReadMsr(kEfer);
  Begin("long mode");
  DebugText("EFER ");
  PrintHex(efer, 4);
  DebugText(" (LME and LMA, nothing else)");
  return Verdict(efer == (kSecEfer | kSwitchEfer));
}

bool CheckPaging() {
  const UINT64 cr0 = ReadCr0(), cr4 = ReadCr4();
  Begin("paging and PAE");
  DebugText("CR0 ");
  PrintHex(cr0, 8);
  DebugText(", CR4 ");
  PrintHex(cr4, 8);
  DebugText(" (SEC's with PG; PAE, OSFXSR, OSXMMEXCPT)");
  return Verdict(cr0 == (kSecCr0 | kSwitchCr0) && cr4 == (kSecCr4 | kSwitchCr4));
}

bool CheckSelectors() {
  const UINT16 cs = ReadCs(), ds = ReadDs(), es = ReadEs(), ss = ReadSs(), fs = ReadFs(), gs = ReadGs();
  Begin("selectors");
  DebugText("CS ");
  PrintHex(cs, 2);
  DebugText(", DS ");
  PrintHex(ds, 2);
  DebugText(", ES ");
  PrintHex(es, 2);
  DebugText(", SS ");
  PrintHex(ss, 2);
  DebugText(", FS ");
  PrintHex(fs, 2);
  DebugText(", GS ");
  PrintHex(gs, 2);
  return Verdict(cs == 0x38 && ds == 0x30 && es == 0x30 && ss == 0x30 && fs == kSecFlatData && gs == kSecFlatData);
}

bool CheckFpu() {
  const UINT16 fcw = ReadFpuControlWord();
  Begin("x87 control word");
  PrintHex(fcw, 4);
  DebugText(" (SEC left ");
  PrintHex(BOARD_SEC_X87_CONTROL_WORD, 4);
  DebugChar(')');
  static_assert(BOARD_SEC_X87_CONTROL_WORD != kHandOffControlWord, "SEC must leave a control word the switch changes");
  return Verdict(fcw == kHandOffControlWord);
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
  ok = CheckPaging() && ok;
  ok = CheckSelectors() && ok;
  ok = CheckFpu() && ok;
  ok = CheckStack(State.EntryRsp) && ok;
  ok = CheckRegisters(State) && ok;
  *HobListUsable = CheckHobArgument(State.HobList);
  if (!*HobListUsable) return false;
  ok = CheckMappings(State.HobList) && ok;
  ok = CheckModuleHob(State.HobList, State.EntryPoint) && ok;
  ok = CheckCpuHob(State.HobList) && ok;
  ok = CheckStackHob(State.HobList, State.EntryRsp) && ok;
  ok = CheckMemoryTypeHob(State.HobList) && ok;
  ok = CheckVolumeHobs(State.HobList) && ok;
  ok = CheckFlashLayoutHob(State.HobList) && ok;
  return ok;
}

}  // namespace dxe
