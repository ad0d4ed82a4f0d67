// Error HOBs and beeps for a report.
#pragma once

#include "pi/services.h"

namespace status_code {

// Full listener: a report with an error severity (bits 30-31 of CodeType, whatever its type
// byte) is recorded in an ErrorStatusCodeHob for the later phases; then the beep pattern of
// Value, if any, is played. Returns EFI_SUCCESS when it returns at all (two patterns never
// end); a HOB that cannot be made is skipped.
EFI_STATUS EFIAPI ErrorBeepListener(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE CodeType,
                                    EFI_STATUS_CODE_VALUE Value, UINT32 Instance, const EFI_GUID* CallerId,
                                    const EFI_STATUS_CODE_DATA* Data);

}  // namespace status_code
