// Fault probe: raises an invalid-opcode exception, which SEC's handler must turn into a
// report and an exit.
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"

using namespace board;

extern "C" EFI_STATUS EFIAPI FaultEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**) {
  AnnounceRunning("Fault", (const void*)&FaultEntry);
  DebugText("Fault: executing UD2\n");
  __builtin_trap();
}
