/*
 * Formats prefixed hex numbers, addresses and address ranges for the log.
 */
#include "board/qemu/dxe/dxe_print.h"

namespace dxe {

void PrintHex(UINT64 Value, UINT32 Digits) {
  DebugText("0x");
  DebugHex(Value, Digits);
}

void PrintAddress(UINT64 Value) { PrintHex(Value, (Value >> 32) != 0 ? 16 : 8); }

// Each end picks its own width: a range ending at 4 GB prints 8 digits, then 16.
void PrintRange(UINT64 Base, UINT64 Length) {
  PrintAddress(Base);
  DebugChar('-');
  PrintAddress(Base + Length);
}

}  // namespace dxe
