// Matching notifications against PPIs.
#include "core/mem.h"
#include "core/ppi_database.h"
#include "core/private_data.h"
#include "core/string_ops.h"

namespace {

// The first PPI slot from At up to End - 1 whose GUID begins with Head, or End.
INT32 NextPpiWithHead(const CorePrivateData* p, INT32 At, INT32 End, UINT32 Head) {
  return At >= End ? End : At + (INT32)StringFindDword(p->PpiHeads + At, (UINTN)(End - At), Head);
}

// Calls notification N for every PPI in slots First to End - 1 with its GUID.
void NotifyMatches(const EFI_PEI_SERVICES** PeiServices, CorePrivateData* p, const EFI_PEI_NOTIFY_DESCRIPTOR* n,
                   INT32 First, INT32 End) {
  UINT32 head = GuidHead(n->Guid);
  for (INT32 at = NextPpiWithHead(p, First, End, head); at < End; at = NextPpiWithHead(p, at + 1, End, head)) {
    const EFI_PEI_PPI_DESCRIPTOR* d = p->PpiSlots[at].Ppi;
    if (GuidEquals(n->Guid, d->Guid)) {
      n->Notify(PeiServices, const_cast<EFI_PEI_NOTIFY_DESCRIPTOR*>(n), d->Ppi);
      head = GuidHead(n->Guid);  // the routine may have renamed what it waits for
    }
  }
}

// Of the Count notification slots from Slot downward, how many come before the first whose
// GUID begins with Head (Count when none does).
INT32 SlotsBeforeHead(const CorePrivateData* p, INT32 Slot, INT32 Count, UINT32 Head) {
  const UINT8* hit = StringFindDwordDown(reinterpret_cast<const UINT8*>(p->PpiHeads + Slot), (UINTN)Count, Head);
  return hit == nullptr ? Count : Slot - (INT32)(reinterpret_cast<const UINT32*>(hit) - p->PpiHeads);
}

}  // namespace

// A routine called here may register dispatch notifications. Each one is moved to the top
// of the callback region, which slides every callback notification down by one slot. The
// walk follows them: a slot k that held a callback when the walk began is read at k minus
// the number of dispatch notifications added since, so no callback is run twice or
// skipped. Dispatch slots never move. Notifications registered during the walk lie below
// its range and are not part of it; NotifyPpi runs them on its own.
//
// Until a routine runs nothing moves: for a single PPI (nearly every install) the rest of
// k's region, down to the walk's or the table's end, is scanned in one go for the head of
// its GUID.
void MatchNotifications(const EFI_PEI_SERVICES** PeiServices, INT32 Top, INT32 Bottom, INT32 First, INT32 End) {
  CorePrivateData* p = PrivateFromServices(PeiServices);
  // The ranges come from the table's own counters, which stay inside it.
  if (First < 0 || End > PPI_SLOT_COUNT || First >= End || Top >= PPI_SLOT_COUNT) return;
  const INT32 boundaryAtStart = p->DispatchBoundary;
  for (INT32 k = Top; k > Bottom && k >= 0; --k) {
    const bool dispatchRegion = k > boundaryAtStart;
    INT32 slot = dispatchRegion ? k : k - (boundaryAtStart - p->DispatchBoundary);
    const INT32 lowest = dispatchRegion ? boundaryAtStart : p->NextNotifySlot + (k - slot);
    const INT32 count = k - (lowest > Bottom ? lowest : Bottom);
    if (count <= 0) continue;  // k's slot no longer holds a notification
    if (End - First == 1) {
      const INT32 skipped = SlotsBeforeHead(p, slot, count, p->PpiHeads[First]);
      k -= skipped;
      if (skipped == count) {
        ++k;  // the loop steps to the first k past the scanned run
        continue;
      }
      slot -= skipped;
    }
    const EFI_PEI_NOTIFY_DESCRIPTOR* n = p->PpiSlots[slot].Notify;
    NotifyMatches(PeiServices, p, n, First, End);
    // The head again, where the notification is now (its routine may have registered
    // dispatch notifications, which slide it down, and renamed what it waits for).
    slot = dispatchRegion ? k : k - (boundaryAtStart - p->DispatchBoundary);
    if (p->PpiSlots[slot].Notify == n) NoteNotifyHead(p, slot, GuidHead(n->Guid));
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
