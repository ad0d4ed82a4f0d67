// NotifyPpi.
#include "core/ppi_database.h"
#include "core/private_data.h"

namespace {

bool TableFull(const CorePrivateData* p) { return p->PpiCount > p->NextNotifySlot; }

// Moves the dispatch notifications stored from slot First downward into the dispatch
// region, keeping the order of both kinds: each one goes to DispatchBoundary and the
// callback slots above it slide down by one.
void MoveDispatchNotifications(CorePrivateData* p, INT32 First) {
  for (INT32 s = First; s > p->NextNotifySlot; --s) {
    const EFI_PEI_NOTIFY_DESCRIPTOR* d = p->PpiSlots[s].Notify;
    if ((d->Flags & EFI_PEI_PPI_DESCRIPTOR_NOTIFY_DISPATCH) == 0) continue;
    for (INT32 k = s + 1; k <= p->DispatchBoundary; ++k) {
      p->PpiSlots[k - 1] = p->PpiSlots[k];
      p->PpiHeads[k - 1] = p->PpiHeads[k];
    }
    // Its head's bit was set when NotifyPpi stored it.
    p->PpiSlots[p->DispatchBoundary].Notify = d;
    p->PpiHeads[p->DispatchBoundary] = GuidHead(d->Guid);
    --p->DispatchBoundary;
  }
}

}  // namespace

EFI_STATUS EFIAPI NotifyPpi(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_NOTIFY_DESCRIPTOR* NotifyList) {
  if (NotifyList == nullptr) return EFI_INVALID_PARAMETER;
  CorePrivateData* p = PrivateFromServices(PeiServices);
  INT32 first = p->NextNotifySlot;
  INT32 dispatchCount = 0;
  if (TableFull(p)) return EFI_OUT_OF_RESOURCES;
  for (const EFI_PEI_NOTIFY_DESCRIPTOR* d = NotifyList;; ++d) {
    if ((d->Flags & EFI_PEI_PPI_DESCRIPTOR_NOTIFY_TYPES) == 0) {
      p->NextNotifySlot = first;
      return EFI_INVALID_PARAMETER;
    }
    if ((d->Flags & EFI_PEI_PPI_DESCRIPTOR_NOTIFY_DISPATCH) != 0) ++dispatchCount;
    StoreNotifySlot(p, p->NextNotifySlot--, d);
    if ((d->Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) != 0) break;
    if (TableFull(p)) {
      // The table filled within the list. The stored dispatch notifications still go to
      // the dispatch region, so that none of them is ever run as a callback.
      MoveDispatchNotifications(p, first);
      return EFI_OUT_OF_RESOURCES;
    }
  }
  MoveDispatchNotifications(p, first);
  MatchNotifications(PeiServices, first - dispatchCount, p->NextNotifySlot, 0, p->PpiCount);
  return EFI_SUCCESS;
}
