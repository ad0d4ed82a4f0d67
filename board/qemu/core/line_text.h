// Pieces of a log line put straight where they go: each takes the place of the piece and
// returns where it ends, so that a line is put together in one pass, with no writer call
// and no length scan per piece. The caller has made the room (console_line.h).
#pragma once

#include "core/string_ops.h"
#include "pi/base.h"

namespace board {

// Kept a call, like PutHex: the string move's set-up is larger than the call.
__attribute__((noinline)) inline char* PutChars(char* At, const char* Text, UINTN Count) {
  StringCopyUp(reinterpret_cast<UINT8*>(At), reinterpret_cast<const UINT8*>(Text), Count);
  return At + Count;
}

// The length of a zero-terminated text, by one repeated scan.
inline UINTN TextLength(const char* Text) {
  return StringFindByte(reinterpret_cast<const UINT8*>(Text), (UINTN)-1 >> 1, 0);
}

// A literal's characters, its terminating zero left out: a short one as a few stores of
// its bytes, a longer one with one string move.
template <UINTN N>
inline char* Put(char* At, const char (&Text)[N]) {
  if constexpr (N - 1 <= 12) {
    __builtin_memcpy(At, Text, N - 1);
    return At + N - 1;
  } else {
    return PutChars(At, Text, N - 1);
  }
}

// Digits hex digits of Value, most significant first (upper case); Digits is 1..8. Kept a
// call: a line has several, and each copy of the loop would cost the core's flash.
__attribute__((noinline)) inline char* PutHex(char* At, UINT32 Value, UINT32 Digits) {
  for (UINT32 i = Digits; i-- > 0; Value >>= 4) At[i] = "0123456789ABCDEF"[Value & 0xF];
  return At + Digits;
}

// A file name of Chars UCS-2 characters at Name, as the log shows it: up to the first zero,
// anything but printable ASCII as '?'. Returns the end; At when the name is empty.
inline char* PutUcs2Name(char* At, const UINT8* Name, UINT32 Chars) {
  if (Chars == 0) return At;
  // Tested at the bottom, and the rare character out of range on a branch of its own: a
  // name costs its characters and little more.
  const UINT8* const end = Name + 2 * Chars;
  do {
    UINT16 c;
    __builtin_memcpy(&c, Name, sizeof c);  // little-endian, as the processor reads it
    if (c == 0) break;
    if (__builtin_expect(c - 0x20u >= 0x5Fu, 0)) c = '?';
    *At++ = (char)c;
    Name += 2;
  } while (Name != end);
  return At;
}

}  // namespace board
