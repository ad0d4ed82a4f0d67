// The instructions the IA32 seam shares with the 64-bit DXE stand-in: port I/O, the MSRs and
// RDTSC encode and take their operands alike in both modes, so one spelling serves both.
#pragma once

#include "pi/base.h"

namespace x86 {

inline UINT8 In8(UINT16 Port) {
  UINT8 v;
  __asm__ volatile("inb %1, %0" : "=a"(v) : "Nd"(Port));
  return v;
}

inline UINT16 In16(UINT16 Port) {
  UINT16 v;
  __asm__ volatile("inw %1, %0" : "=a"(v) : "Nd"(Port));
  return v;
}

inline UINT32 In32(UINT16 Port) {
  UINT32 v;
  __asm__ volatile("inl %1, %0" : "=a"(v) : "Nd"(Port));
  return v;
}

inline void Out8(UINT16 Port, UINT8 Value) { __asm__ volatile("outb %0, %1" : : "a"(Value), "Nd"(Port)); }
inline void Out16(UINT16 Port, UINT16 Value) { __asm__ volatile("outw %0, %1" : : "a"(Value), "Nd"(Port)); }
inline void Out32(UINT16 Port, UINT32 Value) { __asm__ volatile("outl %0, %1" : : "a"(Value), "Nd"(Port)); }

inline void OutString8(UINT16 Port, const UINT8* Bytes, UINTN Count) {
  __asm__ volatile("rep outsb" : "+S"(Bytes), "+c"(Count) : "d"(Port) : "memory");
}

inline void InString8(UINT16 Port, UINT8* Bytes, UINTN Count) {
  __asm__ volatile("rep insb" : "+D"(Bytes), "+c"(Count) : "d"(Port) : "memory");
}

inline UINT64 Rdmsr(UINT32 Index) {
  UINT32 lo, hi;
  __asm__ volatile("rdmsr" : "=a"(lo), "=d"(hi) : "c"(Index));
  return ((UINT64)hi << 32) | lo;
}

inline void Wrmsr(UINT32 Index, UINT64 Value) {
  __asm__ volatile("wrmsr" : : "c"(Index), "a"((UINT32)Value), "d"((UINT32)(Value >> 32)));
}

inline UINT64 Rdtsc() {
  UINT32 lo, hi;
  __asm__ volatile("rdtsc" : "=a"(lo), "=d"(hi));
  return ((UINT64)hi << 32) | lo;
}

}  // namespace x86
