#include "board/qemu/core/debug_console.h"

#include "board/qemu/board_map.h"
#include "core/processor.h"
#include "core/string_ops.h"

namespace board {

// Text goes out with one repeated string output per piece rather than one call and one
// port write per character.
void DebugBytes(const char* Text, UINTN Count) {
  PortWriteString8(BOARD_DEBUG_PORT, reinterpret_cast<const UINT8*>(Text), Count);
}

void DebugChar(char c) { PortWrite8(BOARD_DEBUG_PORT, (UINT8)c); }

// The length by one repeated scan for the terminating zero, not a loop a byte.
void WriteText(TextWriter Out, const char* Text) {
  Out(Text, StringFindByte(reinterpret_cast<const UINT8*>(Text), (UINTN)-1 >> 1, 0));
}

// From the last digit back, on 32-bit halves: a 64-bit shift by a variable count is several
// instructions on IA32, and most values printed are 32-bit.
void WriteHex(TextWriter Out, UINT64 Value, UINT32 Digits) {
  if (Digits == 0 || Digits > 16) Digits = 16;
  char text[16];
  UINT32 half = (UINT32)Value;
  for (UINT32 i = Digits; i-- > 0;) {
    if (i == Digits - 9) half = (UINT32)(Value >> 32);
    text[i] = "0123456789ABCDEF"[half & 0xF];
    half >>= 4;
  }
  Out(text, Digits);
}

namespace {

// The decimal digits of Value, without leading zeros, written backwards to end at End;
// returns where they start. A 32-bit value, every stamp of a boot, takes the processor's own
// divide; a wider one is divided by ten as two 32-bit halves, the upper half's remainder
// carried into the lower half's divide (below ten, so the quotient fits 32 bits): no 64-bit
// division, so nothing needs the compiler's helper for it.
char* DecimalDigits(UINT64 Value, char* End) {
  UINT32 high = (UINT32)(Value >> 32), low = (UINT32)Value;
  while (high != 0) {
    UINT32 carry = high % 10;
    high /= 10;
    __asm__("divl %[ten]" : "+a"(low), "+d"(carry) : [ten] "r"(10u));
    *--End = (char)('0' + carry);
  }
  // The same divide for the rest: the quotient stays where the next divide takes it, and the
  // loop tests it there, not the dividend before it.
  do {
    UINT32 digit = 0;
    __asm__("divl %[ten]" : "+a"(low), "+d"(digit) : [ten] "r"(10u));
    *--End = (char)('0' + digit);
  } while (low != 0);
  return End;
}

}  // namespace

char* PutStamp(char* At, UINT64 Instructions) {
  char text[20];
  const char* digits = DecimalDigits(Instructions, text + sizeof text);
  const UINTN count = (UINTN)(text + sizeof text - digits);
  *At++ = ' ';
  *At++ = '@';
  StringCopyUp(reinterpret_cast<UINT8*>(At), reinterpret_cast<const UINT8*>(digits), count);
  At += count;
  static const char kUnderGdb[] = " (under gdb)";
  if (*(const volatile UINT32*)BOARD_DEBUGGER_STOPS != 0) {
    StringCopyUp(reinterpret_cast<UINT8*>(At), reinterpret_cast<const UINT8*>(kUnderGdb), sizeof kUnderGdb - 1);
    At += sizeof kUnderGdb - 1;
  }
  return At;
}

void WriteDecimal(TextWriter Out, UINT64 Value) {
  char text[20];
  const char* at = DecimalDigits(Value, text + sizeof text);
  Out(at, (UINTN)(text + sizeof text - at));
}

void DebugGuid(const EFI_GUID& Guid) {
  DebugHex(Guid.Data1, 8);
  DebugChar('-');
  DebugHex(Guid.Data2, 4);
  DebugChar('-');
  DebugHex(Guid.Data3, 4);
  DebugChar('-');
  for (UINT32 i = 0; i < 8; i++) {
    if (i == 2) DebugChar('-');
    DebugHex(Guid.Data4[i], 2);
  }
}

}  // namespace board
