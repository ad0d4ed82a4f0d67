// The board's phase marks: time stamps in low RAM for the boot summary. Plain RAM at a fixed
// address, so they work while the core still runs in place from ROM.
#include "core/boot_phase.h"

#include "board/qemu/core/boot_stamps.h"
#include "board/qemu/core/debug_console.h"
#include "board/qemu/core/line_text.h"
#include "core/processor.h"

using board::BootStamps;
using board::Stamps;

namespace {

// Adds the time since Began to Sum, counted only once the DXE IPL has been entered.
__attribute__((noinline)) void Close(volatile UINT64& Began, volatile UINT64& Sum, UINT64 Now) {
  if (Began != 0 && Stamps()->DxeIplEntered != 0) Sum = Sum + (Now - Began);
  Began = 0;
}

// "board: PEIM entry @N" / "board: PEIM return @N": the span a PEIM really ran, for the
// timeline (which names it by the load before it). Put together whole, one string output;
// the words as stores of their bytes.
void PrintCallStamp(bool Entry, UINT64 Now) {
  char text[24 + board::kStampChars + 1];
  char* at = board::Put(text, "board: PEIM ");
  at = Entry ? board::Put(at, "entry") : board::Put(at, "return");
  at = board::PutStamp(at, Now - *(const volatile UINT64*)BOARD_SEC_RESET_TSC);
  *at++ = '\n';
  board::DebugBytes(text, (UINTN)(at - text));
}

}  // namespace

void MarkBootPhase(BootPhase Phase) {
  const UINT64 now = ReadTsc();
  volatile BootStamps* s = Stamps();
  switch (Phase) {
    case BootPhase::CoreEntered:
      // Low RAM is not cleared between boots that SEC may make without a power cycle.
      for (UINT32 i = 0; i < sizeof(BootStamps) / sizeof(UINT64); i++)
        reinterpret_cast<volatile UINT64*>(s)[i] = 0;
      s->CoreEntered = now;
      break;
    case BootPhase::PeimCalled:
      s->LastPeimCalled = now;
      PrintCallStamp(true, now);
      break;
    case BootPhase::PeimReturned: PrintCallStamp(false, now); break;
    case BootPhase::MigrationStarted:
      s->MemoryInitStarted = s->LastPeimCalled;
      s->MigrationStarted = now;
      break;
    case BootPhase::CoreReentered: s->CoreReentered = now; break;
    case BootPhase::DxeIplEntered:
      if (s->DxeIplEntered == 0) s->DxeIplEntered = now;
      break;
    case BootPhase::DecompressBegin: s->DecompressBegan = now; break;
    case BootPhase::DecompressEnd: Close(s->DecompressBegan, s->DxeIplDecompress, now); break;
    case BootPhase::DxeCoreLoadBegin: s->LoadBegan = now; break;
    case BootPhase::DxeCoreLoadEnd: Close(s->LoadBegan, s->DxeIplLoad, now); break;
    case BootPhase::PageTablesBegin: s->TablesBegan = now; break;
    case BootPhase::PageTablesEnd: Close(s->TablesBegan, s->DxeIplTables, now); break;
    case BootPhase::CopyBegin:
      // The DXE core's load and a decompression are counted as a whole already.
      if (s->LoadBegan == 0 && s->DecompressBegan == 0) s->CopyBegan = now;
      break;
    case BootPhase::CopyEnd:
      if (s->CopyBegan != 0) s->Copies = s->Copies + (now - s->CopyBegan);
      s->CopyBegan = 0;
      break;
  }
}
