// Dispatch-order probe: installs the PPI DepexWaiter waits for.
#include "board/qemu/board_ids.h"
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"

using namespace board;

namespace {

constexpr UINT32 kProbePpi = 0x50524F42;  // "BORP": the PPI's content does not matter
constexpr EFI_PEI_PPI_DESCRIPTOR kProbeDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gBoardProbePpiGuid,
    const_cast<UINT32*>(&kProbePpi)};

}  // namespace

extern "C" EFI_STATUS EFIAPI ProbeProviderEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("ProbeProvider", (const void*)&ProbeProviderEntry);
  DebugText("ProbeProvider: installing the probe PPI\n");
  return (*PeiServices)->InstallPpi(PeiServices, &kProbeDescriptor);
}
