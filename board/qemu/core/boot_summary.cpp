/*
 * Reports what a boot cost and how much temporary RAM it touched, as text on the debug console.
 * Costs are differences between time-stamp counter readings: SEC's reading at reset is the origin,
 * and the stamps behind Stamps() mark the borders between phases. RAM use is worked out afterwards
 * from the words that have lost SEC's fill pattern, so the fill must come before the first use of
 * that RAM.
 */
#include "board/qemu/core/boot_summary.h"

#include "board/qemu/board_map.h"
#include "board/qemu/core/boot_stamps.h"
#include "board/qemu/core/debug_console.h"
#include "core/processor.h"

namespace board {

UINT64 InstructionsSinceReset() {
  const volatile UINT64* atReset = (const volatile UINT64*)BOARD_SEC_RESET_TSC;
  return ReadTsc() - *atReset;
}

// Works in whole 32-bit words. Untouched gaps between touched words count as used, while an edge
// word that was written with the pattern's own value counts as unused.
UINT32 TouchedBytes(UINTN Base, UINT32 Size, bool FromTop) {
  const volatile UINT32* words = (const volatile UINT32*)Base;
  UINT32 count = Size / 4;
  if (FromTop) {
    UINT32 top = count;
    while (top > 0 && words[top - 1] == BOARD_TEMP_RAM_PATTERN) top--;
    return top * 4;
  }
  UINT32 bottom = 0;
  while (bottom < count && words[bottom] == BOARD_TEMP_RAM_PATTERN) bottom++;
  // With Size 4096 and the lowest 1000 words still patterned, bottom stops at 1000 and (1024 -
  // 1000) * 4 = 96 bytes are reported.
  return (count - bottom) * 4;
}

namespace {

void PrintUse(const char* Name, UINT32 Used, UINT32 Size) {
  DebugText(Name);
  DebugDecimal(Used);
  DebugText(" of ");
  DebugDecimal(Size);
  DebugText(" bytes");
}

}  // namespace

void PrintInstructionCount(UINT64 Instructions, const char* End) {
  DebugText("board: ");
  DebugDecimal(Instructions);
  DebugText(" guest instructions from reset to ");
  DebugText(End);
  DebugChar('\n');
}

void PrintTemporaryRamUse() {
  UINT32 pei = TouchedBytes(BOARD_TEMP_RAM_BASE, BOARD_PEI_RAM_SIZE, true);
  UINT32 stack = TouchedBytes(BOARD_STACK_BASE, BOARD_STACK_SIZE, false);
  // The two areas may peak at different moments, so the sum can exceed what was in use at one
  // time.
  PrintUse("board: temporary RAM high-water mark ", pei + stack, BOARD_TEMP_RAM_SIZE);
  PrintUse(" (PEI memory ", pei, BOARD_PEI_RAM_SIZE);
  PrintUse(", stack ", stack, BOARD_STACK_SIZE);
  DebugText(")\n");
}

namespace {

// "board: phase <Name>: N instructions", from From to To; a phase whose end was not reached
// says so instead.
void PrintPhase(const char* Name, UINT64 From, UINT64 To) {
  DebugText("board: phase ");
  DebugText(Name);
  DebugText(": ");
  // Without the order test, a stamp earlier than From would wrap the unsigned difference to a huge
  // count.
  if (From == 0 || To == 0 || To < From) {
    DebugText("not reached\n");
    return;
  }
  DebugDecimal(To - From);
  DebugText(" instructions\n");
}

}  // namespace

void PrintPhaseSplit(UINT64 DxeEntry) {
  const volatile BootStamps* s = Stamps();
  const UINT64 reset = *(const volatile UINT64*)BOARD_SEC_RESET_TSC;
  PrintPhase("SEC", reset, s->CoreEntered);
  PrintPhase("pre-memory core and modules", s->CoreEntered, s->MemoryInitStarted);
  PrintPhase("memory init", s->MemoryInitStarted, s->MigrationStarted);
  PrintPhase("migration", s->MigrationStarted, s->CoreReentered);
  PrintPhase("post-memory dispatch", s->CoreReentered, s->DxeIplEntered);
  PrintPhase("DXE IPL", s->DxeIplEntered, DxeEntry);
  // These are sums, not borders, so a step that added nothing shows 0 instead of "not reached".
  DebugText("board: phase DXE IPL, of which: decompression ");
  DebugDecimal(s->DxeIplDecompress);
  DebugText(", image load ");
  DebugDecimal(s->DxeIplLoad);
  DebugText(", page tables ");
  DebugDecimal(s->DxeIplTables);
  DebugText(" instructions\n");
}

void PrintBootSummary(const EFI_PEI_SERVICES**) {
  PrintInstructionCount(InstructionsSinceReset(), "the end of the boot");
  PrintTemporaryRamUse();
}

}  // namespace board
