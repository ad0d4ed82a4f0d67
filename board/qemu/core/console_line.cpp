#include "board/qemu/core/console_line.h"

#include "board/qemu/board_map.h"
#include "board/qemu/core/debug_console.h"
#include "board/qemu/core/serial_console.h"
#include "core/string_ops.h"

namespace board {

namespace {

struct ConsoleLine {
  UINT32 Busy;
  UINT32 Serial;
  UINT32 Length;
  char Text[BOARD_CONSOLE_LINE_SIZE - 12];
};
// One byte stays free behind the text: room for the CR that COM1 gets before a final LF.
constexpr UINT32 kCapacity = sizeof(ConsoleLine::Text) - 1;

ConsoleLine* Line() { return reinterpret_cast<ConsoleLine*>(static_cast<UINTN>(BOARD_CONSOLE_LINE)); }

// COM1 gets CR LF for every LF. A line whose one newline ends it goes out whole, its CR put
// in front of the LF in place (the debug console has had the line already); any other
// goes through the writer that inserts them (in the same bursts when it has none).
void WriteOut(ConsoleLine* l) {
  DebugBytes(l->Text, l->Length);
  if (l->Serial != 0) {
    UINTN newline = StringFindByte(reinterpret_cast<const UINT8*>(l->Text), l->Length, '\n');
    if (newline == l->Length - 1) {
      l->Text[l->Length - 1] = '\r';
      l->Text[l->Length] = '\n';
      SerialLine(l->Text, l->Length + 1);
    } else {
      SerialBytes(l->Text, l->Length);
    }
  }
  l->Length = 0;
}

}  // namespace

bool BeginLine(bool Serial) {
  ConsoleLine* l = Line();
  if (l->Busy != 0) return false;
  l->Busy = 1;
  l->Serial = Serial ? 1 : 0;
  l->Length = 0;
  return true;
}

// The usual piece fits: one test and one copy. A full line goes out before more is added.
void LineBytes(const char* Text, UINTN Count) {
  ConsoleLine* l = Line();
  for (UINTN room; Count > (room = kCapacity - l->Length); Text += room, Count -= room) {
    StringCopyUp(reinterpret_cast<UINT8*>(l->Text + l->Length), reinterpret_cast<const UINT8*>(Text), room);
    l->Length = kCapacity;
    WriteOut(l);
  }
  StringCopyUp(reinterpret_cast<UINT8*>(l->Text + l->Length), reinterpret_cast<const UINT8*>(Text), Count);
  l->Length += static_cast<UINT32>(Count);
}

void EndLine() {
  ConsoleLine* l = Line();
  if (l->Length != 0) WriteOut(l);
  l->Busy = 0;
}

}  // namespace board
