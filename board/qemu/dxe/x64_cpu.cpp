/*
 * Gives 64-bit code its access to ports, memory-mapped registers, model-specific registers and
 * control registers. The port, MSR and time-stamp functions have C linkage and forward to the x86
 * helpers, while the register readers in namespace dxe use inline assembly. Apart from the local
 * buffers they fill, the functions here keep no state.
 */
#include "board/qemu/dxe/x64_cpu.h"

#include "core/ia32/x86_instructions.h"
#include "core/processor.h"

extern "C" {

UINT8 PortRead8(UINT16 Port) { return x86::In8(Port); }

void PortWrite8(UINT16 Port, UINT8 Value) { x86::Out8(Port, Value); }

UINT16 PortRead16(UINT16 Port) { return x86::In16(Port); }

void PortWrite16(UINT16 Port, UINT16 Value) { x86::Out16(Port, Value); }

void PortWrite32(UINT16 Port, UINT32 Value) { x86::Out32(Port, Value); }

void PortWriteString8(UINT16 Port, const UINT8* Bytes, UINTN Count) { x86::OutString8(Port, Bytes, Count); }
void PortReadString8(UINT16 Port, UINT8* Bytes, UINTN Count) { x86::InString8(Port, Bytes, Count); }

UINT64 ReadMsr(UINT32 Index) { return x86::Rdmsr(Index); }

UINT64 ReadTsc() { return x86::Rdtsc(); }

// The volatile access makes the compiler perform each read or write, even when the value seems
// unused or repeated.
UINT8 MmioRead8(UINTN Address) { return *reinterpret_cast<volatile UINT8*>(Address); }
UINT32 MmioRead32(UINTN Address) { return *reinterpret_cast<volatile UINT32*>(Address); }
void MmioWrite8(UINTN Address, UINT8 Value) { *reinterpret_cast<volatile UINT8*>(Address) = Value; }
void MmioWrite32(UINTN Address, UINT32 Value) { *reinterpret_cast<volatile UINT32*>(Address) = Value; }

}  // extern "C"

namespace dxe {

// The assembly is volatile so that each call reads the register afresh and no earlier value is
// reused.
#define READ_REGISTER(Name, Type, Asm) \
  Type Name() {                        \
    Type v;                            \
    __asm__ volatile(Asm : "=r"(v));   \
    return v;                          \
  }

READ_REGISTER(ReadCr0, UINT64, "mov %%cr0, %0")
READ_REGISTER(ReadRsp, UINT64, "mov %%rsp, %0")
READ_REGISTER(ReadCr3, UINT64, "mov %%cr3, %0")
READ_REGISTER(ReadCr4, UINT64, "mov %%cr4, %0")
READ_REGISTER(ReadCs, UINT16, "mov %%cs, %0")
READ_REGISTER(ReadDs, UINT16, "mov %%ds, %0")
READ_REGISTER(ReadEs, UINT16, "mov %%es, %0")
READ_REGISTER(ReadSs, UINT16, "mov %%ss, %0")

UINT16 ReadFpuControlWord() {
  UINT16 v = 0;
  __asm__ volatile("fnstcw %0" : "=m"(v));
  return v;
}

bool HasOneGbPages() {
  UINT32 a, b, c, d;
  __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0x80000000u), "c"(0));
  // Leaf 0x80000000 returns the highest extended leaf in EAX; beyond it, CPUID data would not
  // describe this feature.
  if (a < 0x80000001u) return false;
  __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0x80000001u), "c"(0));
  return (d & (1u << 26)) != 0;
}

[[noreturn]] void Halt() {
  // The loop is needed because a non-maskable interrupt can end HLT even with interrupts disabled.
  for (;;) __asm__ volatile("cli; hlt");
}

void StoreGdtr(UINT16* Limit, UINT64* Base) {
  // SGDT stores a 2-byte limit and an 8-byte base, unaligned: read it as bytes.
  UINT8 gdtr[10];
  __asm__ volatile("sgdt %0" : "=m"(gdtr));
  *Limit = (UINT16)(gdtr[0] | gdtr[1] << 8);
  UINT64 base = 0;
  // Goes from the most significant byte down: with byte 3 at 0x10 and the other base bytes 0, the
  // base is 0x1000.
  for (int i = 9; i >= 2; i--) base = base << 8 | gdtr[i];
  *Base = base;
}

}  // namespace dxe
