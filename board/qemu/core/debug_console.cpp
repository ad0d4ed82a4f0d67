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
    const UINT32 nibble = half & 0xF;
    text[i] = (char)(nibble < 10 ? '0' + nibble : 'A' + nibble - 10);
    half >>= 4;
  }
  Out(text, Digits);
}

// Digits are found by repeated subtraction of powers of ten: no 64-bit division, so a PEIM
// needs no compiler helper for it.
void WriteStamp(TextWriter Out, UINT64 Instructions) {
  WriteText(Out, " @");
  WriteDecimal(Out, Instructions);
  if (*(const volatile UINT32*)BOARD_DEBUGGER_STOPS != 0) WriteText(Out, " (under gdb)");
}

void WriteDecimal(TextWriter Out, UINT64 Value) {
  static constexpr UINT64 kPowers[] = {10000000000000000000ull, 1000000000000000000ull, 100000000000000000ull,
                                10000000000000000ull, 1000000000000000ull, 100000000000000ull,
                                10000000000000ull, 1000000000000ull, 100000000000ull, 10000000000ull,
                                1000000000ull, 100000000ull, 10000000ull, 1000000ull, 100000ull,
                                10000ull, 1000ull, 100ull, 10ull, 1ull};
  char text[20];
  UINTN n = 0;
  if ((Value >> 32) == 0) {  // every stamp of a boot: the processor's own 32-bit divide serves
    UINT32 v = (UINT32)Value;
    do {
      text[19 - n++] = (char)('0' + v % 10);
      v /= 10;
    } while (v != 0);
    Out(text + 20 - n, n);
    return;
  }
  for (UINT64 power : kPowers) {
    char digit = '0';
    while (Value >= power) Value -= power, digit++;
    if (digit != '0' || n != 0 || power == 1) text[n++] = digit;
  }
  Out(text, n);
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
