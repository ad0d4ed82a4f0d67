// The processor seam: every privileged instruction the system uses, declared once.
//
// core/ia32/ implements these with real instructions; tests/sim/ implements them on the
// simulated machine. The choice is made at link time, so logic code never branches on it.
#pragma once

#include "pi/base.h"

#pragma pack(push, 1)
struct IdtRegister {
  UINT16 Limit;
  UINT32 Base;
};
#pragma pack(pop)
static_assert(sizeof(IdtRegister) == 6, "LIDT/SIDT operand is 6 bytes");

extern "C" {

UINT8 PortRead8(UINT16 Port);
UINT16 PortRead16(UINT16 Port);
UINT32 PortRead32(UINT16 Port);
void PortWrite8(UINT16 Port, UINT8 Value);
void PortWrite16(UINT16 Port, UINT16 Value);
void PortWrite32(UINT16 Port, UINT32 Value);
// Count bytes from Bytes to one port, in order (a repeated string output on the machine).
void PortWriteString8(UINT16 Port, const UINT8* Bytes, UINTN Count);
// Count bytes from one port into Bytes, in order (a repeated string input on the machine).
void PortReadString8(UINT16 Port, UINT8* Bytes, UINTN Count);
// Count index/data pairs, in order: FirstIndex + i to IndexPort, then the byte at
// Values + i * Stride to IndexPort + 1. A register file behind an index and a data port (CMOS)
// written from a table; a Stride of 2 takes the low bytes of 16-bit entries.
void PortWriteIndexed8(UINT16 IndexPort, UINT8 FirstIndex, const UINT8* Values, UINTN Stride, UINTN Count);
// Two 32-bit accesses, low half at Port first, then high half at Port + 4.
UINT64 PortRead64(UINT16 Port);
void PortWrite64(UINT16 Port, UINT64 Value);
// One byte to the POST checkpoint port 0x80.
void PostCode(UINT8 Code);

// Memory-mapped device registers (a TPM's, for one): one access of the given width, never
// merged, split or cached by the compiler.
UINT8 MmioRead8(UINTN Address);
UINT32 MmioRead32(UINTN Address);
void MmioWrite8(UINTN Address, UINT8 Value);
void MmioWrite32(UINTN Address, UINT32 Value);

UINT64 ReadMsr(UINT32 Index);
void WriteMsr(UINT32 Index, UINT64 Value);
// CPUID with EAX = Leaf and ECX = *Ecx (required); results go to the non-null pointers.
void ReadCpuid(UINT32 Leaf, UINT32* Eax, UINT32* Ebx, UINT32* Ecx, UINT32* Edx);
UINT64 ReadTsc();

void LoadIdtr(const IdtRegister* Idtr);
void StoreIdtr(IdtRegister* Idtr);

UINT32 ReadCr0();
void WriteCr0(UINT32 Value);
UINT32 ReadCr3();
void WriteCr3(UINT32 Value);
UINT32 ReadCr4();
void WriteCr4(UINT32 Value);

typedef void (*StackSwitchRoutine)(VOID* Arg1, VOID* Arg2, VOID* Arg3);
// Loads the stack pointer with NewStackTop and calls Routine(Arg1, Arg2, Arg3) there.
// Returns only if Routine returns, back on the caller's stack.
void SwitchToNewStack(StackSwitchRoutine Routine, VOID* Arg1, VOID* Arg2, VOID* Arg3, VOID* NewStackTop);

// Enters long mode with the given identity page tables and calls the 64-bit EntryPoint
// with HobList in RCX. The GDT in force must have 64-bit code at 0x38 and flat data at 0x30.
[[noreturn]] void SwitchToLongModeAndCall(UINT32 PageTables, UINT32 EntryPoint, UINT32 HobList);

// Stops the processor for good: interrupts off, HLT forever.
[[noreturn]] void HaltProcessor();

}  // extern "C"
