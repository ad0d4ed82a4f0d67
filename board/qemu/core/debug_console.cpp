#include "board/qemu/core/debug_console.h"

#include "board/qemu/board_map.h"
#include "core/processor.h"

namespace board {

void DebugChar(char c) { PortWrite8(BOARD_DEBUG_PORT, (UINT8)c); }

void WriteText(CharWriter Out, const char* Text) {
  while (*Text) Out(*Text++);
}

void WriteHex(CharWriter Out, UINT64 Value, UINT32 Digits) {
  if (Digits == 0 || Digits > 16) Digits = 16;
  for (UINT32 i = Digits; i-- > 0;) {
    UINT32 nibble = (UINT32)(Value >> (i * 4)) & 0xF;
    Out((char)(nibble < 10 ? '0' + nibble : 'A' + nibble - 10));
  }
}

// Digits are found by repeated subtraction of powers of ten: no 64-bit division, so a PEIM
// needs no compiler helper for it.
void WriteDecimal(CharWriter Out, UINT64 Value) {
  static constexpr UINT64 kPowers[] = {10000000000000000000ull, 1000000000000000000ull, 100000000000000000ull,
                                10000000000000000ull, 1000000000000000ull, 100000000000000ull,
                                10000000000000ull, 1000000000000ull, 100000000000ull, 10000000000ull,
                                1000000000ull, 100000000ull, 10000000ull, 1000000ull, 100000ull,
                                10000ull, 1000ull, 100ull, 10ull, 1ull};
  bool started = false;
  for (UINT64 power : kPowers) {
    char digit = '0';
    while (Value >= power) Value -= power, digit++;
    if (digit != '0' || started || power == 1) {
      Out(digit);
      started = true;
    }
  }
}

}  // namespace board
