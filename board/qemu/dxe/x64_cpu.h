// The 64-bit processor state the DXE stand-in reads. Port I/O and the time-stamp counter go
// through the shared processor seam (core/processor.h), implemented for x64 in x64_cpu.cpp.
#pragma once

#include "pi/base.h"

namespace dxe {

UINT64 ReadCr0();
UINT64 ReadCr3();
UINT64 ReadCr4();
UINT16 ReadCs();
UINT16 ReadDs();
UINT16 ReadEs();
UINT16 ReadSs();
UINT16 ReadFpuControlWord();
// The GDT register (SGDT): limit and base.
void StoreGdtr(UINT16* Limit, UINT64* Base);
// The stack pointer of the caller's frame, near enough.
UINT64 ReadRsp();
// CPUID 0x80000001 EDX bit 26, when the processor has that leaf.
bool HasOneGbPages();

[[noreturn]] void Halt();

}  // namespace dxe
