// Dispatch-order probe: its dependency expression names the PPI that ProbeProvider, placed
// after it in the volume, installs; it can only run in a later pass.
#include "board/qemu/board_ids.h"
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"

using namespace board;

extern "C" EFI_STATUS EFIAPI DepexWaiterEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("DepexWaiter", (const void*)&DepexWaiterEntry);
  bool present = FindPpiOrNull(PeiServices, &gBoardProbePpiGuid) != nullptr;
  DebugText(present ? "DepexWaiter: the probe PPI is installed\n" : "DepexWaiter: ran without the probe PPI\n");
  Report(PeiServices, EFI_PROGRESS_CODE, BOARD_SC_PROBE_RAN);
  return EFI_SUCCESS;
}
