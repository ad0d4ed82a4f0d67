// Endless-beep probe: reports the recovery-failed value as a progress code. Beep patterns go
// by value alone, so this report starts the pattern that never ends, and the board must end
// the run at it all the same.
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"

using namespace board;

extern "C" EFI_STATUS EFIAPI BeepProbeEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("BeepProbe", (const void*)&BeepProbeEntry);
  DebugText("BeepProbe: reporting progress 0x0303800A\n");
  Report(PeiServices, EFI_PROGRESS_CODE, 0x0303800A);
  DebugText("BeepProbe: the report returned\n");
  return EFI_SUCCESS;
}
