#include "board/qemu/core/console_line.h"

#include "board/qemu/core/debug_console.h"
#include "board/qemu/core/line_text.h"
#include "board/qemu/core/serial_console.h"

namespace board {

namespace {

static_assert(kLineSlack < kLineCapacity, "the buffer holds more than the room kept free");

// COM1 gets CR LF for every LF. A line whose one newline ends it goes out as it lies, its CR
// put in front of the LF in place (the debug console has had the line already); a line with
// newlines inside goes through the writer that inserts them.
void WriteOut(ConsoleLine* l, char* End, bool Ends) {
  const UINTN count = (UINTN)(End - l->Text);
  DebugBytes(l->Text, count);
  if (l->Serial == 0) return;
  if (l->Newlines != 0) {
    SerialBytes(l->Text, count);
  } else if (Ends) {
    End[-1] = '\r';
    End[0] = '\n';
    SerialLine(l->Text, count + 1);
  } else {
    SerialLine(l->Text, count);
  }
}

// The line so far goes out; the buffer's start.
char* FlushLine(char* At) {
  ConsoleLine* l = TheLine();
  WriteOut(l, At, false);
  return l->Text;
}

}  // namespace

char* BeginLine(bool Serial) {
  ConsoleLine* l = TheLine();
  l->Serial = Serial ? 1 : 0;
  l->Newlines = 0;
  return l->Text;
}

char* PutLong(char* At, const char* Text, UINTN Count) {
  char* const limit = TheLine()->Text + (kLineCapacity - kLineSlack);
  for (;;) {
    if (At > limit) At = FlushLine(At);  // the bounded pieces before took the room
    const UINTN room = (UINTN)(limit - At);
    if (Count <= room) return PutChars(At, Text, Count);
    At = FlushLine(PutChars(At, Text, room));
    Text += room;
    Count -= room;
  }
}

void EndLine(char* At) { WriteOut(TheLine(), At, true); }

}  // namespace board
