// Reset probe: asks the core for a reset, which the core hands to the board's Reset PPI.
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"

using namespace board;

extern "C" EFI_STATUS EFIAPI ResetProbeEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("ResetProbe", (const void*)&ResetProbeEntry);
  DebugText("ResetProbe: calling ResetSystem\n");
  EFI_STATUS status = (*PeiServices)->ResetSystem(PeiServices);
  DebugText("ResetProbe: ResetSystem returned 0x");
  DebugHex32(status);
  DebugChar('\n');
  return status;
}
