// Beep-pattern probe: once the Stall PPI exists, reports the recovery-failed value as a
// major error. Its pattern never ends, so the report never returns: the board lets the
// pattern play and its Stall PPI ends the run after two rounds, printing the error HOB
// the report left.
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"

using namespace board;

extern "C" EFI_STATUS EFIAPI PatternProbeEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("PatternProbe", (const void*)&PatternProbeEntry);
  DebugText("PatternProbe: reporting error major 0x0303800A\n");
  Report(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MAJOR, 0x0303800A);
  DebugText("PatternProbe: the report returned\n");
  return EFI_SUCCESS;
}
