#include "core/status_services.h"

#include "core/mem.h"
#include "core/ppi_database.h"
#include "core/private_data.h"
#include "pi/ppi/progress_code.h"
#include "pi/ppi/reset.h"

namespace {

// The first status-code PPI: from its slot, kept in the record once found, so that a report
// does not walk the PPI table. PPIs are only ever added behind the others and a reinstall
// forgets the slot, so a slot kept still holds the first one.
const EFI_PEI_PROGRESS_CODE_PPI* StatusCodePpi(const EFI_PEI_SERVICES** PeiServices) {
  CorePrivateData* p = PrivateFromServices(PeiServices);
  INT32 slot = p->StatusCodeSlot - 1;
  if (slot < 0 || slot >= p->PpiCount) {
    const UINT32 head = GuidHead(&gEfiPeiStatusCodePpiGuid);
    for (slot = 0; slot < p->PpiCount; ++slot) {
      const EFI_GUID* guid = p->PpiSlots[slot].Ppi->Guid;
      if (GuidHead(guid) == head && GuidEquals(guid, &gEfiPeiStatusCodePpiGuid)) break;
    }
    if (slot == p->PpiCount) return nullptr;
    p->StatusCodeSlot = slot + 1;
  }
  return static_cast<const EFI_PEI_PROGRESS_CODE_PPI*>(p->PpiSlots[slot].Ppi->Ppi);
}

}  // namespace

EFI_STATUS EFIAPI ReportStatusCode(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE Type,
                                   EFI_STATUS_CODE_VALUE Value, UINT32 Instance, const EFI_GUID* CallerId,
                                   const EFI_STATUS_CODE_DATA* Data) {
  const EFI_PEI_PROGRESS_CODE_PPI* ppi = StatusCodePpi(PeiServices);
  if (ppi == nullptr) return EFI_NOT_AVAILABLE_YET;
  return ppi->ReportStatusCode(PeiServices, Type, Value, Instance, CallerId, Data);
}

EFI_STATUS EFIAPI ResetSystem(const EFI_PEI_SERVICES** PeiServices) {
  auto* ppi = static_cast<const EFI_PEI_RESET_PPI*>(FindPpi(PeiServices, &gEfiPeiResetPpiGuid));
  if (ppi != nullptr) return ppi->ResetSystem(PeiServices);
  ReportCoreStatus(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MINOR, SC_RESET_UNAVAILABLE);
  return EFI_NOT_AVAILABLE_YET;
}
