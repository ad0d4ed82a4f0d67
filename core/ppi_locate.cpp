// LocatePpi and FindPpi.
#include "core/mem.h"
#include "core/ppi_database.h"
#include "core/private_data.h"
#include "core/string_ops.h"

EFI_STATUS EFIAPI LocatePpi(const EFI_PEI_SERVICES** PeiServices, const EFI_GUID* Guid, UINTN Instance,
                            EFI_PEI_PPI_DESCRIPTOR** PpiDescriptor, VOID** Ppi) {
  if (Guid == nullptr) return EFI_NOT_FOUND;
  CorePrivateData* p = PrivateFromServices(PeiServices);
  const UINT32 head = GuidHead(Guid);
  const INT32 count = p->PpiCount;
  for (INT32 slot = 0;; ++slot) {
    if (slot < count) slot += (INT32)StringFindDword(p->PpiHeads + slot, (UINTN)(count - slot), head);
    if (slot >= count) return EFI_NOT_FOUND;
    const EFI_PEI_PPI_DESCRIPTOR* d = p->PpiSlots[slot].Ppi;
    if (!GuidEquals(d->Guid, Guid)) continue;
    if (Instance-- != 0) continue;
    if (PpiDescriptor != nullptr) *PpiDescriptor = const_cast<EFI_PEI_PPI_DESCRIPTOR*>(d);
    if (Ppi != nullptr) *Ppi = d->Ppi;
    return EFI_SUCCESS;
  }
}

VOID* FindPpi(const EFI_PEI_SERVICES** PeiServices, const EFI_GUID* Guid) {
  VOID* ppi = nullptr;
  // A NULL Guid also ends here, since LocatePpi answers EFI_NOT_FOUND. A PPI installed with a NULL
  // interface looks the same to the caller as one not installed.
  if (EfiError(LocatePpi(PeiServices, Guid, 0, nullptr, &ppi))) return nullptr;
  return ppi;
}
