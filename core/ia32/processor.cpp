// The processor seam on the real machine: IA32 instructions.
#include "core/processor.h"

extern "C" {

UINT8 PortRead8(UINT16 Port) {
  UINT8 v;
  __asm__ volatile("inb %1, %0" : "=a"(v) : "Nd"(Port));
  return v;
}

UINT16 PortRead16(UINT16 Port) {
  UINT16 v;
  __asm__ volatile("inw %1, %0" : "=a"(v) : "Nd"(Port));
  return v;
}

UINT32 PortRead32(UINT16 Port) {
  UINT32 v;
  __asm__ volatile("inl %1, %0" : "=a"(v) : "Nd"(Port));
  return v;
}

void PortWrite8(UINT16 Port, UINT8 Value) { __asm__ volatile("outb %0, %1" : : "a"(Value), "Nd"(Port)); }
void PortWrite16(UINT16 Port, UINT16 Value) { __asm__ volatile("outw %0, %1" : : "a"(Value), "Nd"(Port)); }
void PortWrite32(UINT16 Port, UINT32 Value) { __asm__ volatile("outl %0, %1" : : "a"(Value), "Nd"(Port)); }

void PortWriteString8(UINT16 Port, const UINT8* Bytes, UINTN Count) {
  __asm__ volatile("rep outsb" : "+S"(Bytes), "+c"(Count) : "d"(Port) : "memory");
}

UINT64 ReadMsr(UINT32 Index) {
  UINT32 lo, hi;
  __asm__ volatile("rdmsr" : "=a"(lo), "=d"(hi) : "c"(Index));
  return ((UINT64)hi << 32) | lo;
}

void WriteMsr(UINT32 Index, UINT64 Value) {
  __asm__ volatile("wrmsr" : : "c"(Index), "a"((UINT32)Value), "d"((UINT32)(Value >> 32)));
}

void ReadCpuid(UINT32 Leaf, UINT32* Eax, UINT32* Ebx, UINT32* Ecx, UINT32* Edx) {
  UINT32 a, b, c, d;
  __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(Leaf), "c"(*Ecx));
  if (Eax) *Eax = a;
  if (Ebx) *Ebx = b;
  *Ecx = c;
  if (Edx) *Edx = d;
}

UINT64 ReadTsc() {
  UINT32 lo, hi;
  __asm__ volatile("rdtsc" : "=a"(lo), "=d"(hi));
  return ((UINT64)hi << 32) | lo;
}

void LoadIdtr(const IdtRegister* Idtr) { __asm__ volatile("lidt (%0)" : : "r"(Idtr) : "memory"); }
void StoreIdtr(IdtRegister* Idtr) { __asm__ volatile("sidt (%0)" : : "r"(Idtr) : "memory"); }

UINT32 ReadCr0() {
  UINT32 v;
  __asm__ volatile("mov %%cr0, %0" : "=r"(v));
  return v;
}
void WriteCr0(UINT32 Value) { __asm__ volatile("mov %0, %%cr0" : : "r"(Value) : "memory"); }
UINT32 ReadCr3() {
  UINT32 v;
  __asm__ volatile("mov %%cr3, %0" : "=r"(v));
  return v;
}
void WriteCr3(UINT32 Value) { __asm__ volatile("mov %0, %%cr3" : : "r"(Value) : "memory"); }
UINT32 ReadCr4() {
  UINT32 v;
  __asm__ volatile("mov %%cr4, %0" : "=r"(v));
  return v;
}
void WriteCr4(UINT32 Value) { __asm__ volatile("mov %0, %%cr4" : : "r"(Value) : "memory"); }

[[noreturn]] void HaltProcessor() {
  for (;;) __asm__ volatile("cli; hlt");
}

}  // extern "C"

// cdecl: Routine, Arg1, Arg2, Arg3, NewStackTop. EBP keeps the old frame so that a
// returning Routine lands back on the caller's stack.
__asm__(R"(
  .text
  .globl _SwitchToNewStack
_SwitchToNewStack:
  pushl %ebp
  movl  %esp, %ebp
  movl  24(%ebp), %esp
  pushl 20(%ebp)
  pushl 16(%ebp)
  pushl 12(%ebp)
  calll *8(%ebp)
  movl  %ebp, %esp
  popl  %ebp
  retl
)");

// cdecl: PageTables, EntryPoint, HobList. Never returns. The 32-bit move into ESP clears
// the upper half of RSP, which the mode switch leaves undefined.
__asm__(R"(
  .text
  .globl _SwitchToLongModeAndCall
_SwitchToLongModeAndCall:
  cli
  movl  8(%esp), %esi
  movl  12(%esp), %edi
  movl  4(%esp), %eax
  movl  %eax, %cr3
  movl  %cr4, %eax
  orl   $0x620, %eax
  movl  %eax, %cr4
  movl  $0xC0000080, %ecx
  rdmsr
  orl   $0x100, %eax
  wrmsr
  movl  %cr0, %eax
  orl   $0x80000000, %eax
  movl  %eax, %cr0
  jmp   1f
1:
  ljmpl $0x38, $2f
  .code64
2:
  xorl  %eax, %eax
  xorl  %ebx, %ebx
  xorl  %ecx, %ecx
  xorl  %edx, %edx
  movl  %edi, %ecx
  movl  %esi, %ebx
  movw  $0x30, %ax
  movw  %ax, %ds
  movw  %ax, %es
  movw  %ax, %ss
  xorl  %eax, %eax
  pushq $0x037F
  fldcw (%rsp)
  popq  %rax
  xorl  %eax, %eax
  movl  %esp, %esp
  andq  $-16, %rsp
  callq *%rbx
3:
  cli
  hlt
  jmp   3b
  .code32
)");
