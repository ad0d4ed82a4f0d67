/*
 * Ends PEI by finding the DXE IPL PPI and calling it with the HOB list, with one further dispatch
 * between two calls in case it returns.
 */
#include "core/end_of_pei.h"

#include "core/dispatcher.h"
#include "core/ppi_database.h"
#include "core/processor.h"
#include "core/status_services.h"
#include "pi/ppi/dxe_ipl.h"

EFI_STATUS FinishPei(const EFI_SEC_PEI_HAND_OFF* SecCoreData, CorePrivateData* Private) {
  const EFI_PEI_SERVICES** ps = ServicesOf(Private);
  if (!Private->PermanentMemoryReady) {
    // Missing permanent memory is reported but does not stop the hand-over.
    ReportCoreStatus(ps, EFI_ERROR_CODE | EFI_ERROR_MAJOR, SC_MEMORY_NOT_INSTALLED);
  }
  auto* ipl = static_cast<const EFI_DXE_IPL_PPI*>(FindPpi(ps, &gEfiDxeIplPpiGuid));
  if (ipl == nullptr) {
    // Nothing is left that could end PEI; stop here rather than call through nothing.
    ReportCoreStatus(ps, EFI_ERROR_CODE | EFI_ERROR_MAJOR, SC_DXE_IPL_MISSING);
    HaltProcessor();
  }
  auto** services = const_cast<EFI_PEI_SERVICES**>(ps);
  VOID* hobList = Private->HandoffHob;
  ipl->Entry(ipl, services, hobList);
  // MigrateCore does not return, so a migration in this dispatch does not come back to the ipl and
  // hobList taken above.
  RunDispatcher(SecCoreData, Private);
  ipl->Entry(ipl, services, hobList);
  ReportCoreStatus(ps, EFI_ERROR_CODE | EFI_ERROR_UNRECOVERED, SC_DXE_IPL_RETURNED);
  return EFI_NOT_FOUND;
}
