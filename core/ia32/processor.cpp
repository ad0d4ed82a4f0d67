// The processor seam on the real machine: IA32 instructions.
#include "core/processor.h"

#include "core/ia32/long_mode_entry.h"
#include "core/ia32/x86_instructions.h"

extern "C" {

UINT8 PortRead8(UINT16 Port) { return x86::In8(Port); }
UINT16 PortRead16(UINT16 Port) { return x86::In16(Port); }
UINT32 PortRead32(UINT16 Port) { return x86::In32(Port); }

void PortWrite8(UINT16 Port, UINT8 Value) { x86::Out8(Port, Value); }
void PortWrite16(UINT16 Port, UINT16 Value) { x86::Out16(Port, Value); }
void PortWrite32(UINT16 Port, UINT32 Value) { x86::Out32(Port, Value); }

// REP OUTSB sends Count bytes to the one port while the source pointer moves up; a Count of 0
// writes nothing. It relies on the direction flag being clear, as the calling convention promises.
void PortWriteString8(UINT16 Port, const UINT8* Bytes, UINTN Count) { x86::OutString8(Port, Bytes, Count); }

void PortReadString8(UINT16 Port, UINT8* Bytes, UINTN Count) { x86::InString8(Port, Bytes, Count); }

void PortWriteIndexed8(UINT16 IndexPort, UINT8 FirstIndex, const UINT8* Values, UINTN Stride, UINTN Count) {
  for (UINTN i = 0; i < Count; ++i, Values += Stride) {
    x86::Out8(IndexPort, (UINT8)(FirstIndex + i));
    x86::Out8((UINT16)(IndexPort + 1), *Values);
  }
}

UINT64 ReadMsr(UINT32 Index) { return x86::Rdmsr(Index); }

void WriteMsr(UINT32 Index, UINT64 Value) { x86::Wrmsr(Index, Value); }

// Ecx is both input and output: the subleaf is read from *Ecx before the instruction runs, so the
// pointer must be valid and its value set even for leaves without subleaves. The other three may
// be null when the caller has no use for them.
void ReadCpuid(UINT32 Leaf, UINT32* Eax, UINT32* Ebx, UINT32* Ecx, UINT32* Edx) {
  UINT32 a, b, c, d;
  __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(Leaf), "c"(*Ecx));
  if (Eax) *Eax = a;
  if (Ebx) *Ebx = b;
  *Ecx = c;
  if (Edx) *Edx = d;
}

UINT64 ReadTsc() { return x86::Rdtsc(); }

UINT8 MmioRead8(UINTN Address) { return *reinterpret_cast<volatile UINT8*>(Address); }
UINT32 MmioRead32(UINTN Address) { return *reinterpret_cast<volatile UINT32*>(Address); }
void MmioWrite8(UINTN Address, UINT8 Value) { *reinterpret_cast<volatile UINT8*>(Address) = Value; }
void MmioWrite32(UINTN Address, UINT32 Value) { *reinterpret_cast<volatile UINT32*>(Address) = Value; }

// The processor keeps only the base and limit, not the table, so the table must stay in place for
// as long as it is loaded. MoveIdtToMemory therefore copies it before loading the new address.
void LoadIdtr(const IdtRegister* Idtr) { __asm__ volatile("lidt (%0)" : : "r"(Idtr) : "memory"); }
void StoreIdtr(IdtRegister* Idtr) { __asm__ volatile("sidt (%0)" : : "r"(Idtr) : "memory"); }

UINT32 ReadCr0() {
  UINT32 v;
  __asm__ volatile("mov %%cr0, %0" : "=r"(v));
  return v;
}
// The memory clobber keeps the compiler from carrying memory accesses across a change of paging or
// caching mode.
void WriteCr0(UINT32 Value) { __asm__ volatile("mov %0, %%cr0" : : "r"(Value) : "memory"); }
UINT32 ReadCr3() {
  UINT32 v;
  __asm__ volatile("mov %%cr3, %0" : "=r"(v));
  return v;
}
// Loading CR3 also drops the cached non-global translations, even when the value is unchanged.
void WriteCr3(UINT32 Value) { __asm__ volatile("mov %0, %%cr3" : : "r"(Value) : "memory"); }
UINT32 ReadCr4() {
  UINT32 v;
  __asm__ volatile("mov %%cr4, %0" : "=r"(v));
  return v;
}
void WriteCr4(UINT32 Value) { __asm__ volatile("mov %0, %%cr4" : : "r"(Value) : "memory"); }

[[noreturn]] void HaltProcessor() {
  // CLI masks only maskable interrupts; an NMI can still end HLT, so the loop halts again.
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
)" IA32_ENTER_LONG_MODE_ASM R"(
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
