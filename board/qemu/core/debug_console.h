// Text on QEMU's debug console (port 0xE9): the board's log. Stateless, so the core image
// (which runs in place from ROM) and every board PEIM can link it.
#pragma once

#include "pi/guid.h"

namespace board {

void DebugChar(char c);
void DebugText(const char* Text);
// Hex digits, most significant first; Digits is 1..16.
void DebugHex(UINT64 Value, UINT32 Digits);
inline void DebugHex32(UINT32 Value) { DebugHex(Value, 8); }
// Unsigned decimal, without leading zeros.
void DebugDecimal(UINT64 Value);
// Registry format, 8-4-4-4-12, upper-case digits.
void DebugGuid(const EFI_GUID& Guid);

}  // namespace board
