// Routines the compiler calls on its own: block copy and fill for struct copies and
// initializers, and the 64-bit division helpers of the i686 MSVC target (stdcall: the
// callee pops both 64-bit arguments, the result comes back in EDX:EAX).
#include <stddef.h>
#include <stdint.h>

#include "core/string_ops.h"

extern "C" {

void* memcpy(void* Dest, const void* Src, size_t Count) {
  StringCopyUp(static_cast<UINT8*>(Dest), static_cast<const UINT8*>(Src), Count);
  return Dest;
}

void* memset(void* Dest, int Value, size_t Count) {
  StringFill(static_cast<UINT8*>(Dest), static_cast<UINT8>(Value), Count);
  return Dest;
}

}  // extern "C"

namespace {

// EDX:EAX by a 32-bit divisor; High < Divisor keeps the quotient in 32 bits.
uint32_t Divide(uint32_t High, uint32_t Low, uint32_t Divisor, uint32_t* Rem) {
  uint32_t q;
  __asm__("divl %4" : "=a"(q), "=d"(*Rem) : "a"(Low), "d"(High), "rm"(Divisor));
  return q;
}

// A 32-bit divisor (the common case: decimal digits, units) takes two divide instructions,
// the high half first; a wider one goes by shift-subtract long division on 32-bit halves.
uint64_t DivMod64(uint64_t n, uint64_t d, uint64_t* rem) {
  if ((d >> 32) == 0 && d != 0) {
    uint32_t r;
    const uint32_t high = Divide(0, (uint32_t)(n >> 32), (uint32_t)d, &r);
    const uint32_t low = Divide(r, (uint32_t)n, (uint32_t)d, &r);
    if (rem) *rem = r;
    return (uint64_t)high << 32 | low;
  }
  uint64_t q = 0, r = 0;
  for (int i = 63; i >= 0; --i) {
    r = (r << 1) | ((n >> i) & 1);
    if (r >= d) {
      r -= d;
      q |= (uint64_t)1 << i;
    }
  }
  if (rem) *rem = r;
  return q;
}

uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - (uint64_t)v : (uint64_t)v; }

}  // namespace

extern "C" {

uint64_t __stdcall AullDiv(uint64_t n, uint64_t d) __asm__("__aulldiv");
uint64_t __stdcall AullDiv(uint64_t n, uint64_t d) { return DivMod64(n, d, nullptr); }

uint64_t __stdcall AullRem(uint64_t n, uint64_t d) __asm__("__aullrem");
uint64_t __stdcall AullRem(uint64_t n, uint64_t d) {
  uint64_t r;
  DivMod64(n, d, &r);
  return r;
}

int64_t __stdcall AllDiv(int64_t n, int64_t d) __asm__("__alldiv");
int64_t __stdcall AllDiv(int64_t n, int64_t d) {
  uint64_t q = DivMod64(Magnitude(n), Magnitude(d), nullptr);
  return ((n < 0) != (d < 0)) ? (int64_t)(0 - q) : (int64_t)q;
}

int64_t __stdcall AllRem(int64_t n, int64_t d) __asm__("__allrem");
int64_t __stdcall AllRem(int64_t n, int64_t d) {
  uint64_t r;
  DivMod64(Magnitude(n), Magnitude(d), &r);
  return n < 0 ? (int64_t)(0 - r) : (int64_t)r;
}

}  // extern "C"
