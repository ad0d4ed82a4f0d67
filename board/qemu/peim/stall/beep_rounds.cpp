#include "board/qemu/peim/stall/beep_rounds.h"

#include "board/qemu/board_map.h"
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "board/qemu/peim/stall/pm_timer.h"
#include "core/processor.h"
#include "pi/ppi/cpu_io.h"

namespace board {

namespace {

constexpr UINT16 kSpeakerPort = 0x61;
constexpr UINT16 kPitControl = 0x43;
constexpr UINT16 kPitCounter2 = 0x42;
constexpr UINT8 kReadBackCounter2Status = 0xE8;  // read-back: status only, counter 2

// "speaker on, PIT counter 2 mode 3, low then high byte": port 0x61's gate bits and the
// counter's read-back status, as the pattern left them.
void PrintHardware(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_CPU_IO_PPI* Io) {
  UINT8 gates = Io->IoRead8(PeiServices, Io, kSpeakerPort) & 0x03;
  Io->IoWrite8(PeiServices, Io, kPitControl, kReadBackCounter2Status);
  UINT8 status = Io->IoRead8(PeiServices, Io, kPitCounter2);
  DebugText(gates == 0x03 ? "speaker on" : gates == 0 ? "speaker off" : "speaker gates 0x");
  if (gates != 0 && gates != 0x03) DebugHexOf32(gates, 2);
  DebugLiteral(", PIT counter 2 mode ");
  DebugDecimal((status >> 1) & 0x07);
  DebugText(((status >> 4) & 0x03) == 0x03 ? ", low then high byte" : ", other access");
}

[[noreturn]] void EndRun(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_CPU_IO_PPI* Io, const BeepWatch& Watch) {
  DebugLiteral("board: the pattern of 0x");
  DebugHexOf32(Watch.Value);
  DebugLiteral(" played ");
  DebugDecimal(kWatchedRounds);
  DebugLiteral(" full rounds\n");
  PrintErrorHobs(PeiServices);
  DebugLiteral("board: end of the run, exit value 0x");
  DebugHexOf32(Watch.ExitValue, 2);
  DebugChar('\n');
  Io->IoWrite8(PeiServices, Io, BOARD_EXIT_PORT, (UINT8)Watch.ExitValue);
  HaltProcessor();
}

}  // namespace

void WatchPatternStall(const EFI_PEI_SERVICES** PeiServices, BeepWatch* Watch, UINT32 Microseconds) {
  const EFI_PEI_CPU_IO_PPI* io = (*PeiServices)->CpuIo;
  if (io == nullptr || Watch->StallsLeft == 0 || Watch->StallsPerRound == 0) return;
  UINT32 done = kWatchedRounds * Watch->StallsPerRound - Watch->StallsLeft;
  DebugLiteral("Stall: round ");
  DebugDecimal(done / Watch->StallsPerRound + 1);
  DebugLiteral(" wait ");
  DebugDecimal(done % Watch->StallsPerRound + 1);
  DebugLiteral(": ");
  DebugDecimal(Microseconds);
  DebugLiteral(" us, ");
  PrintHardware(PeiServices, io);
  DebugLiteral(" @");
  DebugDecimal(InstructionStamp());
  DebugChar('\n');
  WaitTicks(PeiServices, PmBlockBase(PeiServices), MicrosecondsToTicks(Microseconds / 1000));
  if (--Watch->StallsLeft == 0) EndRun(PeiServices, io, *Watch);
}

}  // namespace board
