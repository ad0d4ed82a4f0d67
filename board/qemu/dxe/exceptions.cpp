#include "board/qemu/dxe/exceptions.h"

#include "board/qemu/board_map.h"
#include "board/qemu/dxe/dxe_print.h"
#include "board/qemu/dxe/x64_cpu.h"
#include "core/processor.h"

namespace dxe {

namespace {

constexpr UINT32 kVectors = 32;

struct IdtGate64 {
  UINT16 OffsetLow;
  UINT16 Selector;
  UINT8 Ist;
  UINT8 TypeAttributes;
  UINT16 OffsetMiddle;
  UINT32 OffsetHigh;
  UINT32 Reserved;
};
static_assert(sizeof(IdtGate64) == 16, "64-bit interrupt gate");

#pragma pack(push, 1)
struct IdtRegister64 {
  UINT16 Limit;
  uint64_t Base;  // plain uint64_t: UINT64's alignment would outweigh the pack
};
#pragma pack(pop)
static_assert(sizeof(IdtRegister64) == 10, "LIDT operand in long mode");

IdtGate64 gIdt[kVectors];

}  // namespace

}  // namespace dxe

extern "C" const UINT64 DxeExceptionStubs[32];

// Called by the common stub with the vector, the error code (0 where the processor pushes
// none) and the faulting RIP.
extern "C" void DxeExceptionReport(UINT64 Vector, UINT64 ErrorCode, UINT64 Rip) {
  using namespace dxe;
  DebugText("DXE: EXCEPTION vector ");
  PrintHex(Vector, 2);
  DebugText(" error ");
  PrintHex(ErrorCode, 8);
  DebugText(" RIP ");
  PrintAddress(Rip);
  DebugText("\nDXE: hand-off check FAILED\nboard: end of the run, exit value 0x");
  DebugHex(BOARD_EXIT_HANDOFF_FAILED, 2);
  DebugChar('\n');
  PortWrite8(BOARD_EXIT_PORT, BOARD_EXIT_HANDOFF_FAILED);
  Halt();
}

void dxe::InstallExceptionHandlers() {
  for (UINT32 v = 0; v < kVectors; v++) {
    const UINT64 at = DxeExceptionStubs[v];
    gIdt[v] = {(UINT16)at, 0x38, 0, 0x8E, (UINT16)(at >> 16), (UINT32)(at >> 32), 0};
  }
  const IdtRegister64 idtr = {sizeof gIdt - 1, reinterpret_cast<UINTN>(gIdt)};
  __asm__ volatile("lidt %0" : : "m"(idtr));
}

// One stub per vector: those the processor gives no error code push a 0 in its place, so the
// common part finds vector, error code and RIP at the same places.
__asm__(R"(
  .text
  .macro DXE_STUB n, has_error
DxeExceptionStub\n:
  .if \has_error == 0
  pushq $0
  .endif
  pushq $\n
  jmp DxeExceptionCommon
  .endm
  DXE_STUB 0,0
  DXE_STUB 1,0
  DXE_STUB 2,0
  DXE_STUB 3,0
  DXE_STUB 4,0
  DXE_STUB 5,0
  DXE_STUB 6,0
  DXE_STUB 7,0
  DXE_STUB 8,1
  DXE_STUB 9,0
  DXE_STUB 10,1
  DXE_STUB 11,1
  DXE_STUB 12,1
  DXE_STUB 13,1
  DXE_STUB 14,1
  DXE_STUB 15,0
  DXE_STUB 16,0
  DXE_STUB 17,1
  DXE_STUB 18,0
  DXE_STUB 19,0
  DXE_STUB 20,0
  DXE_STUB 21,1
  DXE_STUB 22,0
  DXE_STUB 23,0
  DXE_STUB 24,0
  DXE_STUB 25,0
  DXE_STUB 26,0
  DXE_STUB 27,0
  DXE_STUB 28,0
  DXE_STUB 29,1
  DXE_STUB 30,1
  DXE_STUB 31,0
DxeExceptionCommon:
  movq  (%rsp), %rcx
  movq  8(%rsp), %rdx
  movq  16(%rsp), %r8
  andq  $-16, %rsp
  subq  $32, %rsp
  callq DxeExceptionReport
1:
  cli
  hlt
  jmp   1b

  .section .rdata,"dr"
  .p2align 3
  .globl DxeExceptionStubs
DxeExceptionStubs:
  .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
  .quad DxeExceptionStub\n
  .endr
  .text
)");
