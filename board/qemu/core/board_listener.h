// The board's status-code listener: every report becomes one decoded line on the debug
// console, and the reports that end a boot end the QEMU run with a distinct exit value.
#pragma once

#include "pi/services.h"

namespace board {

// Full listener (runs before the platform's beep listener, so a pattern that never ends is
// never reached for the values this board ends the run on). Returns EFI_SUCCESS; does not
// return for a fatal report.
EFI_STATUS EFIAPI BoardStatusCodeListener(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE CodeType,
                                          EFI_STATUS_CODE_VALUE Value, UINT32 Instance, const EFI_GUID* CallerId,
                                          const EFI_STATUS_CODE_DATA* Data);

// The exit value for a report that ends the boot on this board, or 0 for any other: the
// no-DXE-IPL and migration-failure error codes, and the two values whose beep pattern never
// ends, of any type.
UINT8 BoardExitValueFor(EFI_STATUS_CODE_TYPE CodeType, EFI_STATUS_CODE_VALUE Value);

}  // namespace board
