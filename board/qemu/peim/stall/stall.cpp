// The Stall PEIM: delays on the ACPI power-management timer. It waits for permanent memory
// (its dependency expression), so a boot that never gets memory has no Stall PPI.
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "board/qemu/peim/stall/pm_timer.h"
#include "pi/ppi/stall.h"

using namespace board;

namespace {

// Stall: waits at least Microseconds. EFI_SUCCESS always.
EFI_STATUS EFIAPI BoardStall(const EFI_PEI_SERVICES**, const EFI_PEI_STALL_PPI*, UINTN Microseconds) {
  // PMBASE is read back on every call rather than remembered: the PEIM keeps no state.
  WaitTicks(PmBlockBase(), MicrosecondsToTicks((UINT32)Microseconds));
  return EFI_SUCCESS;
}

constexpr EFI_PEI_STALL_PPI kStallPpi = {1, BoardStall};
constexpr EFI_PEI_PPI_DESCRIPTOR kStallDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiStallPpiGuid,
    const_cast<EFI_PEI_STALL_PPI*>(&kStallPpi)};

}  // namespace

extern "C" EFI_STATUS EFIAPI StallEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("Stall", (const void*)&StallEntry);
  UINT16 base = PmBlockBase();
  DebugText("Stall: ACPI PM timer at I/O 0x");
  DebugHex(base + 8u, 4);
  DebugText("\n");
  return (*PeiServices)->InstallPpi(PeiServices, &kStallDescriptor);
}
