// Matching notifications against PPIs.
#include "core/mem.h"
#include "core/ppi_database.h"
#include "core/private_data.h"

namespace {

INT32 Clamp(INT32 v, INT32 lo, INT32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// A routine called here may register dispatch notifications. Each one is moved to the top
// of the callback region, which slides every callback notification down by one slot. The
// walk follows them: a slot k that held a callback when the walk began is read at k minus
// the number of dispatch notifications added since, so no callback is run twice or
// skipped. Dispatch slots never move. Notifications registered during the walk lie below
// its range and are not part of it; NotifyPpi runs them on its own.
void MatchNotifications(const EFI_PEI_SERVICES** PeiServices, INT32 Top, INT32 Bottom, INT32 First, INT32 End) {
  CorePrivateData* p = PrivateFromServices(PeiServices);
  Top = Clamp(Top, -1, PPI_SLOT_COUNT - 1);
  First = Clamp(First, 0, PPI_SLOT_COUNT);
  End = Clamp(End, 0, PPI_SLOT_COUNT);
  const INT32 boundaryAtStart = p->DispatchBoundary;
  for (INT32 k = Top; k > Bottom && k >= 0; --k) {
    INT32 slot = k <= boundaryAtStart ? k - (boundaryAtStart - p->DispatchBoundary) : k;
    if (slot <= p->NextNotifySlot || slot >= PPI_SLOT_COUNT) continue;
    const EFI_PEI_NOTIFY_DESCRIPTOR* n = p->PpiSlots[slot].Notify;
    UINT32 head = GuidHead(n->Guid);
    const PpiSlot* end = p->PpiSlots + End;
    for (const PpiSlot* at = p->PpiSlots + First; at < end; ++at) {
      const EFI_PEI_PPI_DESCRIPTOR* d = at->Ppi;
      if (GuidHead(d->Guid) == head && GuidEquals(n->Guid, d->Guid)) {
        n->Notify(PeiServices, const_cast<EFI_PEI_NOTIFY_DESCRIPTOR*>(n), d->Ppi);
        head = GuidHead(n->Guid);  // the routine may have renamed what it waits for
      }
    }
  }
}

void RunDispatchNotifications(const EFI_PEI_SERVICES** PeiServices) {
  CorePrivateData* p = PrivateFromServices(PeiServices);
  do {
    // Dispatch notifications registered since the last run meet the PPIs already covered.
    while (p->DispatchCoveredBoundary != p->DispatchBoundary) {
      INT32 b = p->DispatchBoundary;
      MatchNotifications(PeiServices, p->DispatchCoveredBoundary, b, 0, p->DispatchCoveredPpis);
      p->DispatchCoveredBoundary = b;
    }
    // PPIs installed since meet every covered dispatch notification. A routine run here
    // may register more; those lie below DispatchCoveredBoundary and meet all PPIs in the
    // step above on the next round, so they are left out here to run only once.
    while (p->DispatchCoveredPpis != p->PpiCount) {
      INT32 c = p->PpiCount;
      MatchNotifications(PeiServices, PPI_SLOT_COUNT - 1, p->DispatchCoveredBoundary, p->DispatchCoveredPpis, c);
      p->DispatchCoveredPpis = c;
    }
  } while (p->DispatchCoveredBoundary != p->DispatchBoundary);
}
