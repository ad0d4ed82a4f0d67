// Services that forward to platform PPIs: status codes and reset.
#pragma once

#include "pi/services.h"

// Hands the report unchanged to the first status-code PPI. Its result, or
// EFI_NOT_AVAILABLE_YET when no such PPI is installed (the report is dropped).
EFI_STATUS EFIAPI ReportStatusCode(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE Type,
                                   EFI_STATUS_CODE_VALUE Value, UINT32 Instance, const EFI_GUID* CallerId,
                                   const EFI_STATUS_CODE_DATA* Data);

// Resets through the first Reset PPI; its result if it returns. Without one, reports
// SC_RESET_UNAVAILABLE and returns EFI_NOT_AVAILABLE_YET.
EFI_STATUS EFIAPI ResetSystem(const EFI_PEI_SERVICES** PeiServices);

// A report with instance 0, no caller id and no data, as the core makes its own.
inline void ReportCoreStatus(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE Type,
                             EFI_STATUS_CODE_VALUE Value) {
  ReportStatusCode(PeiServices, Type, Value, 0, nullptr, nullptr);
}
