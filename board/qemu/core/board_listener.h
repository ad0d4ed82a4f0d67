// The board's status-code listener: every report becomes one decoded line on the debug
// console, and the reports that end a boot end the QEMU run with a distinct exit value.
#pragma once

#include "pi/services.h"

namespace board {

// Full listener (runs before the platform's beep listener): prints the report and ends the
// run on the fatal ones. A value whose pattern never ends is let through to the beep
// listener when the board's Stall PPI is installed, which then ends the run after two
// rounds (beep_watch.h); without it the run ends at the report. Returns EFI_SUCCESS; does
// not return for a report that ends the run.
EFI_STATUS EFIAPI BoardStatusCodeListener(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE CodeType,
                                          EFI_STATUS_CODE_VALUE Value, UINT32 Instance, const EFI_GUID* CallerId,
                                          const EFI_STATUS_CODE_DATA* Data);

// The exit value for a report that ends the boot on this board, or 0 for any other: the
// no-DXE-IPL, migration-failure and DXE-IPL-returned error codes, and the two values whose
// beep pattern never ends, of any type (those end the run at the report only while there is
// no Stall PPI to play their pattern).
UINT8 BoardExitValueFor(EFI_STATUS_CODE_TYPE CodeType, EFI_STATUS_CODE_VALUE Value);

}  // namespace board
