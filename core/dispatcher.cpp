// Passes over the dispatch volumes.
#include "core/dispatcher.h"

#include "core/depex.h"
#include "core/dispatch_report.h"
#include "core/ppi_database.h"

namespace {

// One pending PEIM at position j of the volume being dispatched.
void DispatchPeim(const EFI_SEC_PEI_HAND_OFF* Sec, CorePrivateData* p, DispatchFvRecord* fv, UINT32 j) {
  const EFI_PEI_SERVICES** ps = ServicesOf(p);
  EFI_PEI_FILE_HANDLE file = p->PassList[j];
  if (!PeimReady(p, file, j)) {
    p->DepexDeferred = 1;
    return;
  }
  UINT64 entry = 0;
  UINT32 auth = 0;
  EFI_STATUS loadStatus = EFI_SUCCESS;
  ReportLoadStart(ps, file);
  if (EfiError(LoadPeim(ps, file, &entry, &auth, &loadStatus))) {
    ReportLoadFailure(ps, file, loadStatus);
  } else if (EFI_STATUS security = CheckSecurity(p, fv->Volume, file);
             security != EFI_SECURITY_VIOLATION && auth == 0) {
    fv->Progress[j] = PEIM_STARTED;
    CallPeim(entry, file, ps);
    p->PeimRanThisPass = 1;
  } else {
    ReportRefused(ps, file, security, auth);
  }
  RunDispatchNotifications(ps);
  if (p->MigrationDue) MigrateCore(Sec, p);
  if (p->PermanentMemoryReady && fv->Progress[j] == PEIM_SHADOW_REQUESTED && !InS3Resume(p)) {
    CallPeim(entry, file, ps);
    fv->Progress[j] = PEIM_FINISHED;
    RunDispatchNotifications(ps);
  }
}

// The volumes from FvCursor on; the count is re-read so that volumes announced by the
// PEIMs of this pass are dispatched in it.
void RunPass(const EFI_SEC_PEI_HAND_OFF* Sec, CorePrivateData* p) {
  for (; p->FvCursor < p->DispatchFvCount && p->FvCursor < MAX_DISPATCH_FVS; ++p->FvCursor) {
    DispatchFvRecord* fv = &p->DispatchFvs[p->FvCursor];
    // A pass resumed in the core's copy goes on with the list in the copied record.
    if (p->PeimCursor == 0) BuildPassList(p, fv);
    p->PassList = fv->Files;
    for (UINT32 j = p->PeimCursor; j < MAX_PEIMS_PER_FV && p->PassList[j] != nullptr; ++j) {
      p->PeimCursor = j;
      p->RunningFile = p->PassList[j];
      if (fv->Progress[j] == PEIM_PENDING) DispatchPeim(Sec, p, fv, j);
    }
    p->RunningFile = nullptr;
    p->PeimCursor = 0;
  }
  p->FvCursor = 0;
}

}  // namespace

void RunDispatcher(const EFI_SEC_PEI_HAND_OFF* SecCoreData, CorePrivateData* Private) {
  if (Private->PermanentMemoryReady && !InS3Resume(Private)) RunShadowedPeims(Private);
  UINT32 passes = 0;
  do {
    ++passes;
    // The pass resumed after migration keeps the flags it gathered before.
    if (Private->ResumingPass) {
      Private->ResumingPass = 0;
    } else {
      Private->DepexDeferred = 0;
      Private->PeimRanThisPass = 0;
    }
    RunPass(SecCoreData, Private);
  } while (Private->DepexDeferred && Private->PeimRanThisPass);
  ReportDispatchEnd(Private, passes);
}
