// Log lines of the DXE stand-in, on the board's debug console.
#pragma once

#include "board/qemu/core/debug_console.h"
#include "pi/guid.h"

namespace dxe {

using board::DebugChar;
using board::DebugDecimal;
using board::DebugGuid;
using board::DebugHex;
using board::DebugText;

// "0x" and 8 hex digits when Value fits in 32 bits, else 16.
void PrintAddress(UINT64 Value);
// "0x" and exactly Digits hex digits.
void PrintHex(UINT64 Value, UINT32 Digits);
inline void PrintGuid(const EFI_GUID& Guid) { DebugGuid(Guid); }
// " [base, base + length)" as "0x...-0x...".
void PrintRange(UINT64 Base, UINT64 Length);

}  // namespace dxe
