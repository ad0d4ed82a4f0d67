#include "board/qemu/dxe/x64_cpu.h"

#include "core/processor.h"

extern "C" {

UINT8 PortRead8(UINT16 Port) {
  UINT8 v;
  __asm__ volatile("inb %1, %0" : "=a"(v) : "Nd"(Port));
  return v;
}

void PortWrite8(UINT16 Port, UINT8 Value) { __asm__ volatile("outb %0, %1" : : "a"(Value), "Nd"(Port)); }

void PortWriteString8(UINT16 Port, const UINT8* Bytes, UINTN Count) {
  __asm__ volatile("rep outsb" : "+S"(Bytes), "+c"(Count) : "d"(Port) : "memory");
}

UINT64 ReadMsr(UINT32 Index) {
  UINT32 lo, hi;
  __asm__ volatile("rdmsr" : "=a"(lo), "=d"(hi) : "c"(Index));
  return ((UINT64)hi << 32) | lo;
}

UINT64 ReadTsc() {
  UINT32 lo, hi;
  __asm__ volatile("rdtsc" : "=a"(lo), "=d"(hi));
  return ((UINT64)hi << 32) | lo;
}

}  // extern "C"

namespace dxe {

#define READ_REGISTER(Name, Type, Asm) \
  Type Name() {                        \
    Type v;                            \
    __asm__ volatile(Asm : "=r"(v));   \
    return v;                          \
  }

READ_REGISTER(ReadCr0, UINT64, "mov %%cr0, %0")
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
  if (a < 0x80000001u) return false;
  __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0x80000001u), "c"(0));
  return (d & (1u << 26)) != 0;
}

[[noreturn]] void Halt() {
  for (;;) __asm__ volatile("cli; hlt");
}

}  // namespace dxe
