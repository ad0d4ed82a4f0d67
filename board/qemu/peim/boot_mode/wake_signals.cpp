#include "board/qemu/peim/boot_mode/wake_signals.h"

#include "board/qemu/board_map.h"
#include "pi/ppi/cpu_io.h"

namespace board {

namespace {

constexpr UINT16 kCmosIndex = 0x70;
constexpr UINT16 kCmosData = 0x71;

const EFI_PEI_CPU_IO_PPI* Io(const EFI_PEI_SERVICES** PeiServices) { return (*PeiServices)->CpuIo; }

}  // namespace

WakeSignals ReadWakeSignals(const EFI_PEI_SERVICES** PeiServices) {
  const EFI_PEI_CPU_IO_PPI* io = Io(PeiServices);
  WakeSignals s{};
  s.Pm1Status = io->IoRead16(PeiServices, io, BOARD_PM1_STATUS);
  io->IoWrite8(PeiServices, io, kCmosIndex, BOARD_CMOS_SHUTDOWN_STATUS);
  s.CmosShutdown = io->IoRead8(PeiServices, io, kCmosData);
  return s;
}

void ClearWakeSignals(const EFI_PEI_SERVICES** PeiServices, const WakeSignals& Signals) {
  const EFI_PEI_CPU_IO_PPI* io = Io(PeiServices);
  if (Signals.Pm1Status & BOARD_PM1_WAKE_STATUS) {
    io->IoWrite16(PeiServices, io, BOARD_PM1_STATUS, BOARD_PM1_WAKE_STATUS);
  }
  if (Signals.CmosShutdown == BOARD_CMOS_S3_WAKE) {
    io->IoWrite8(PeiServices, io, kCmosIndex, BOARD_CMOS_SHUTDOWN_STATUS);
    io->IoWrite8(PeiServices, io, kCmosData, 0);
  }
}

}  // namespace board
