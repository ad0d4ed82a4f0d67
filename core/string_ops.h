// Block copy, fill and compare with the processor's string instructions: a repeated
// string instruction moves four bytes a step, where a loop spends several instructions a
// byte. They touch nothing but memory, so the logic code built for the host uses them
// too. Each routine leaves the direction flag clear, as the calling convention expects.
#pragma once

#include "pi/base.h"

#if !defined(__i386__) && !defined(__x86_64__)
#error "string_ops.h: the block routines are written for x86"
#endif

// Dwords first, then the 0..3 bytes left.
inline void StringCopyUp(UINT8* To, const UINT8* From, UINTN Length) {
  UINTN words = Length >> 2, bytes = Length & 3;
  __asm__ volatile("rep movsl\n\tmov %[b], %[n]\n\trep movsb"
                   : "+D"(To), "+S"(From), [n] "+c"(words)
                   : [b] "r"(bytes)
                   : "memory");
}

// From the last byte down, for a destination that overlaps the source from above: the
// 0..3 top bytes, then dwords, with the direction flag set for the duration.
inline void StringCopyDown(UINT8* To, const UINT8* From, UINTN Length) {
  UINT8* d = To + Length - 1;
  const UINT8* s = From + Length - 1;
  UINTN bytes = Length & 3, words = Length >> 2;
  __asm__ volatile(
      "std\n\trep movsb\n\tlea -3(%[s]), %[s]\n\tlea -3(%[d]), %[d]\n\tmov %[w], %[n]\n\trep movsl\n\tcld"
      : [d] "+D"(d), [s] "+S"(s), [n] "+c"(bytes)
      : [w] "r"(words)
      : "memory");
}

inline void StringFill(UINT8* To, UINT8 Value, UINTN Length) {
  UINTN words = Length >> 2, bytes = Length & 3;
  UINT32 pattern = Value * 0x01010101u;
  __asm__ volatile("rep stosl\n\tmov %[b], %[n]\n\trep stosb"
                   : "+D"(To), [n] "+c"(words)
                   : "a"(pattern), [b] "r"(bytes)
                   : "memory");
}

// The first of the Count dwords at Last, Last - 4, Last - 8, ... (going down) that equals
// Value, or null: one repeated scan, with the direction flag set for its duration.
inline const UINT8* StringFindDwordDown(const UINT8* Last, UINTN Count, UINT32 Value) {
  if (Count == 0) return nullptr;
  const UINT8* at = Last;
  bool found;
  __asm__ volatile("std\n\trepne scasl\n\tcld" : "+D"(at), "+c"(Count), "=@ccz"(found) : "a"(Value) : "memory");
  return found ? at + 4 : nullptr;  // the scan steps past the dword it stopped on
}

// The index of the first of the Count dwords at Words that equals Value, or Count: one
// repeated scan.
inline UINTN StringFindDword(const UINT32* Words, UINTN Count, UINT32 Value) {
  if (Count == 0) return 0;
  const UINT32* at = Words;
  UINTN left = Count;
  bool found;
  __asm__ volatile("repne scasl" : "+D"(at), "+c"(left), "=@ccz"(found) : "a"(Value) : "memory");
  return found ? static_cast<UINTN>(at - Words) - 1 : Count;
}

// The offset of the first byte of the Length at Bytes that equals Value, or Length: one
// repeated scan.
inline UINTN StringFindByte(const UINT8* Bytes, UINTN Length, UINT8 Value) {
  if (Length == 0) return 0;
  const UINT8* at = Bytes;
  UINTN left = Length;
  bool found;
  __asm__ volatile("repne scasb" : "+D"(at), "+c"(left), "=@ccz"(found) : "a"(Value) : "memory");
  return found ? static_cast<UINTN>(at - Bytes) - 1 : Length;
}

// The offset (in words) of the first of the Count words at Words that equals Value, or
// Count: one repeated scan.
inline UINTN StringFindWord(const UINT16* Words, UINTN Count, UINT16 Value) {
  if (Count == 0) return 0;
  const UINT16* at = Words;
  UINTN left = Count;
  bool found;
  __asm__ volatile("repne scasw" : "+D"(at), "+c"(left), "=@ccz"(found) : "a"(Value) : "memory");
  return found ? static_cast<UINTN>(at - Words) - 1 : Count;
}

inline bool SameDword(const UINT8* A, const UINT8* B) {
  UINT32 a, b;
  __builtin_memcpy(&a, A, sizeof a);
  __builtin_memcpy(&b, B, sizeof b);
  return a == b;
}

// The offset of the first byte at which A and B differ, or Length. Equal dwords are
// skipped by one repeated compare; the dword it stopped on (unless every dword matched)
// and the tail go byte by byte.
inline UINTN StringMismatch(const UINT8* A, const UINT8* B, UINTN Length) {
  const UINT8* a = A;
  const UINT8* b = B;
  UINTN words = Length >> 2;
  __asm__ volatile("repe cmpsl" : "+S"(a), "+D"(b), "+c"(words) : : "memory", "cc");
  UINTN at = static_cast<UINTN>(a - A);
  // A count left over means the compare stopped early, on an unequal dword.
  if (at >= 4 && (words != 0 || !SameDword(A + at - 4, B + at - 4))) at -= 4;
  for (; at < Length; ++at) {
    if (A[at] != B[at]) return at;
  }
  return Length;
}
