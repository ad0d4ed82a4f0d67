// The status line being put together: the listener formats a report's whole text once into
// this buffer, then writes it to the debug console and to COM1 with one string instruction
// each. The buffer lies in the low RAM the board keeps for SEC and PEI (board_map.h): the
// text writers carry no buffer of their own, and the core has no writable data of its own
// before memory. A report made while a line is being put together is written piece by
// piece instead, as before.
#pragma once

#include "pi/base.h"

namespace board {

// Starts a line that EndLine writes to the debug console and, when Serial, to COM1; false
// (and nothing started) when a line is being put together already.
bool BeginLine(bool Serial);
// A TextWriter that appends to the line; a full buffer goes out first, so no text is cut.
void LineBytes(const char* Text, UINTN Count);
// Writes what the line holds and ends it.
void EndLine();

}  // namespace board
