// The stand-in's waking vector. The board's S3 resume PPI jumps here in 32-bit flat protected
// mode with paging off; this code takes the time stamp, turns long mode back on with the
// hand-off's page tables and GDT (both lie in memory the resume left alone) and calls
// DxeResumeMain(time stamp) on the stack the wake record names. It reaches its data only
// through the wake record's fixed address, so it needs no relocation.
#include "board/qemu/dxe/s3_wake_record.h"
#include "core/ia32/long_mode_entry.h"

#define DXE_STR2(x) #x
#define DXE_STR(x) DXE_STR2(x)
#define DXE_AT(Offset) DXE_STR(Offset) "(%esi)"

__asm__(R"(
  .text
  .globl DxeWake32
  .globl DxeWake64
  .code32
DxeWake32:
  cli
  rdtsc
  movl  %eax, %edi
  movl  %edx, %ebp
  movl  $)" DXE_STR(BOARD_S3_WAKE_RECORD) R"(, %esi
  lgdtl )" DXE_AT(DXE_WAKE_GDT) R"(
  movl  )" DXE_AT(DXE_WAKE_PAGE_TABLES) R"(, %eax
)" IA32_ENTER_LONG_MODE_ASM R"(
  ljmpl *)" DXE_AT(DXE_WAKE_FAR_POINTER) R"(
  .code64
DxeWake64:
  movw  $0x30, %ax
  movw  %ax, %ds
  movw  %ax, %es
  movw  %ax, %ss
  movl  %esi, %esi
  movq  )" DXE_STR(DXE_WAKE_STACK) R"((%rsi), %rsp
  andq  $-16, %rsp
  movl  %edi, %ecx
  movl  %ebp, %ebp
  shlq  $32, %rbp
  orq   %rbp, %rcx
  subq  $32, %rsp
  callq DxeResumeMain
1:
  cli
  hlt
  jmp   1b
)");
