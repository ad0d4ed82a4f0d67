// Text on QEMU's debug console (port 0xE9): the board's log. Stateless, so the core image
// (which runs in place from ROM) and every board PEIM can link it.
#pragma once

#include "pi/guid.h"

namespace board {

// Where formatted text goes, one piece at a time.
typedef void (*TextWriter)(const char* Text, UINTN Count);
// Kept a call: inlined, its length loop would be copied into every caller.
__attribute__((noinline)) void WriteText(TextWriter Out, const char* Text);
// Hex digits, most significant first; Digits is 1..16.
void WriteHex(TextWriter Out, UINT64 Value, UINT32 Digits);
// Unsigned decimal, without leading zeros.
void WriteDecimal(TextWriter Out, UINT64 Value);

// " @N", an instruction stamp, put at At; " @N (under gdb)" once a debugger has stopped the
// guest (BOARD_DEBUGGER_STOPS), whose stops the count then includes. kStampChars at most;
// returns the end.
constexpr UINT32 kStampChars = 34;
char* PutStamp(char* At, UINT64 Instructions);

// The same on the debug console.
void DebugBytes(const char* Text, UINTN Count);
void DebugChar(char c);
inline void DebugText(const char* Text) { WriteText(DebugBytes, Text); }
inline void DebugHex(UINT64 Value, UINT32 Digits) { WriteHex(DebugBytes, Value, Digits); }
inline void DebugHex32(UINT32 Value) { DebugHex(Value, 8); }
inline void DebugDecimal(UINT64 Value) { WriteDecimal(DebugBytes, Value); }
// Registry format, 8-4-4-4-12, upper-case digits.
void DebugGuid(const EFI_GUID& Guid);

}  // namespace board
