// The status line being put together: the listener formats a report's whole text once,
// straight into this buffer, then writes it to the debug console and to COM1 with one string
// instruction each (COM1 in bursts of its FIFO's size). The buffer lies in the low RAM the
// board keeps for SEC and PEI (board_map.h): the core has no writable data of its own before
// memory, and a line of this size does not belong on the stack. The listener looks up
// everything a line names before it starts one and calls nothing outside this file and
// line_text.h while it puts one together, so no report can begin a line inside another.
#pragma once

#include "board/qemu/board_map.h"
#include "pi/base.h"

namespace board {

struct ConsoleLine {
  UINT32 Serial;    // COM1 gets the line too
  UINT32 Newlines;  // the line holds a newline before its end
  char Text[BOARD_CONSOLE_LINE_SIZE - 8];
};
// One byte stays free behind the text: room for the CR that COM1 gets before a final LF.
constexpr UINT32 kLineCapacity = sizeof(ConsoleLine::Text) - 1;

inline ConsoleLine* TheLine() { return reinterpret_cast<ConsoleLine*>(static_cast<UINTN>(BOARD_CONSOLE_LINE)); }

// Starts a line for the debug console and, when Serial, for COM1: where its text goes.
char* BeginLine(bool Serial);

// What a line may hold of pieces of bounded size put between two PutLong calls (and before
// the first): PutLong leaves at least this much room, so that no such piece checks for it.
constexpr UINT32 kLineSlack = 64;

// Count characters of Text, of any length: the line so far goes out whenever the buffer fills
// (a line longer than the buffer is split, never cut), and at least kLineSlack characters of
// room are left behind the end it returns.
char* PutLong(char* At, const char* Text, UINTN Count);

// Tells the line, before a text is put into it, that the text holds a newline: COM1 then
// gets CR LF for each.
inline void LineHasNewlines() { TheLine()->Newlines = 1; }

// Writes the line up to At, whose last character is the line's newline, and ends it.
void EndLine(char* At);

}  // namespace board
