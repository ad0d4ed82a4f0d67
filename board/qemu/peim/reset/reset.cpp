// The Reset PEIM: a full reset through the reset control register at port 0xCF9.
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "core/processor.h"
#include "pi/ppi/reset.h"

using namespace board;

namespace {

// ResetSystem: does not return. The chipset resets the machine (QEMU under -no-reboot ends
// the run); should it not, the processor halts.
EFI_STATUS EFIAPI BoardResetSystem(const EFI_PEI_SERVICES**) {
  DebugLiteral("Reset: resetting through port 0xCF9\n");
  PortWrite8(0xCF9, 0x02);  // arm a system reset
  PortWrite8(0xCF9, 0x06);  // and start it, full reset
  HaltProcessor();
}

constexpr EFI_PEI_RESET_PPI kResetPpi = {BoardResetSystem};
constexpr EFI_PEI_PPI_DESCRIPTOR kResetDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiResetPpiGuid,
    const_cast<EFI_PEI_RESET_PPI*>(&kResetPpi)};

}  // namespace

extern "C" EFI_STATUS EFIAPI ResetEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("Reset", (const void*)&ResetEntry);
  return (*PeiServices)->InstallPpi(PeiServices, &kResetDescriptor);
}
