// The Stall PEIM: delays on the ACPI power-management timer, reached through the CPU I/O and
// PCI configuration PPIs. It waits for permanent memory (its dependency expression), so a
// boot that never gets memory has no Stall PPI. While a beep pattern that never ends plays
// (beep_watch.h), it also ends the run after the pattern's rounds.
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/beep_watch.h"
#include "board/qemu/lib/peim_support.h"
#include "board/qemu/peim/stall/beep_rounds.h"
#include "board/qemu/peim/stall/pm_timer.h"
#include "pi/ppi/stall.h"

using namespace board;

namespace {

// Stall: waits at least Microseconds (inside a watched pattern, a thousandth of that).
// EFI_SUCCESS always.
EFI_STATUS EFIAPI BoardStall(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_STALL_PPI*, UINTN Microseconds) {
  BeepWatch* watch = FindBeepWatch(PeiServices);
  if (watch != nullptr) {
    WatchPatternStall(PeiServices, watch, (UINT32)Microseconds);
    return EFI_SUCCESS;
  }
  // PMBASE is read back on every call rather than remembered: the PEIM keeps no state.
  WaitTicks(PeiServices, PmBlockBase(PeiServices), MicrosecondsToTicks((UINT32)Microseconds));
  return EFI_SUCCESS;
}

constexpr EFI_PEI_STALL_PPI kStallPpi = {1, BoardStall};
constexpr EFI_PEI_PPI_DESCRIPTOR kStallDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiStallPpiGuid,
    const_cast<EFI_PEI_STALL_PPI*>(&kStallPpi)};

}  // namespace

extern "C" EFI_STATUS EFIAPI StallEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("Stall", (const void*)&StallEntry);
  UINT16 base = PmBlockBase(PeiServices);
  DebugLiteral("Stall: ACPI PM timer at I/O 0x");
  DebugHexOf32(base + 8u, 4);
  DebugLiteral(", through the CPU I/O and PCI configuration PPIs\n");
  return (*PeiServices)->InstallPpi(PeiServices, &kStallDescriptor);
}
