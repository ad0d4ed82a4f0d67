// InstallPpi and ReInstallPpi.
#include "core/ppi_database.h"
#include "core/private_data.h"

namespace {

// PPIs fill slots below PpiCount and notifications those above NextNotifySlot, so one slot is
// still free when the two are equal. With PpiCount 5 and NextNotifySlot 4 the two regions touch
// and the table is full.
bool TableFull(const CorePrivateData* p) { return p->PpiCount > p->NextNotifySlot; }

}  // namespace

EFI_STATUS EFIAPI InstallPpi(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_PPI_DESCRIPTOR* PpiList) {
  if (PpiList == nullptr) return EFI_INVALID_PARAMETER;
  CorePrivateData* p = PrivateFromServices(PeiServices);
  INT32 first = p->PpiCount;
  if (TableFull(p)) return EFI_OUT_OF_RESOURCES;
  for (const EFI_PEI_PPI_DESCRIPTOR* d = PpiList;; ++d) {
    if ((d->Flags & EFI_PEI_PPI_DESCRIPTOR_PPI) == 0) {
      p->PpiCount = first;
      return EFI_INVALID_PARAMETER;
    }
    StorePpiSlot(p, p->PpiCount++, d);
    if ((d->Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) != 0) break;
    if (TableFull(p)) return EFI_OUT_OF_RESOURCES;
  }
  // A single PPI that no notification has ever waited for is not matched at all.
  if (p->PpiCount - first != 1 || NotifyHeadMayBeHeld(p, p->PpiHeads[first]))
    MatchNotifications(PeiServices, p->DispatchBoundary, p->NextNotifySlot, first, p->PpiCount);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ReInstallPpi(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_PPI_DESCRIPTOR* OldPpi,
                               const EFI_PEI_PPI_DESCRIPTOR* NewPpi) {
  if (OldPpi == nullptr || NewPpi == nullptr || (NewPpi->Flags & EFI_PEI_PPI_DESCRIPTOR_PPI) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  CorePrivateData* p = PrivateFromServices(PeiServices);
  for (INT32 slot = 0; slot < p->PpiCount; ++slot) {
    if (p->PpiSlots[slot].Ppi == OldPpi) {
      StorePpiSlot(p, slot, NewPpi);
      p->StatusCodeSlot = 0;  // the PPI it names may be this one
      MatchNotifications(PeiServices, p->DispatchBoundary, p->NextNotifySlot, slot, slot + 1);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}
