/*
 * Both services look their PPI up afresh on each call, so one that is installed late serves the
 * next call. A reset without its PPI is reported through ReportCoreStatus, which comes back into
 * ReportStatusCode here and therefore depends on the status-code PPI in turn.
 */
#include "core/status_services.h"

#include "core/ppi_database.h"
#include "pi/ppi/progress_code.h"
#include "pi/ppi/reset.h"

EFI_STATUS EFIAPI ReportStatusCode(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE Type,
                                   EFI_STATUS_CODE_VALUE Value, UINT32 Instance, const EFI_GUID* CallerId,
                                   const EFI_STATUS_CODE_DATA* Data) {
  auto* ppi = static_cast<const EFI_PEI_PROGRESS_CODE_PPI*>(FindPpi(PeiServices, &gEfiPeiStatusCodePpiGuid));
  if (ppi == nullptr) return EFI_NOT_AVAILABLE_YET;
  return ppi->ReportStatusCode(PeiServices, Type, Value, Instance, CallerId, Data);
}

EFI_STATUS EFIAPI ResetSystem(const EFI_PEI_SERVICES** PeiServices) {
  auto* ppi = static_cast<const EFI_PEI_RESET_PPI*>(FindPpi(PeiServices, &gEfiPeiResetPpiGuid));
  if (ppi != nullptr) return ppi->ResetSystem(PeiServices);
  ReportCoreStatus(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MINOR, SC_RESET_UNAVAILABLE);
  return EFI_NOT_AVAILABLE_YET;
}
