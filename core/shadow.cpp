// PEIMs that ask to run again once they can be loaded into memory.
#include "core/dispatch_report.h"
#include "core/dispatcher.h"
#include "core/ppi_database.h"
#include "core/services_anchor.h"

namespace {

// The running PEIM's progress, found by its handle: PeimCursor has already moved past it
// while the re-entered core runs callbacks before the pass resumes.
UINT8* RunningProgress(CorePrivateData* p) {
  if (p->FvCursor >= MAX_DISPATCH_FVS) return nullptr;
  DispatchFvRecord* fv = &p->DispatchFvs[p->FvCursor];
  for (UINT32 j = 0; j < MAX_PEIMS_PER_FV && fv->Files[j] != nullptr; ++j) {
    if (fv->Files[j] == p->RunningFile) return &fv->Progress[j];
  }
  return nullptr;
}

}  // namespace

EFI_STATUS EFIAPI RegisterForShadow(EFI_PEI_FILE_HANDLE FileHandle) {
  CorePrivateData* p = PrivateFromServices(ReadServicesAnchor());
  if (FileHandle == nullptr || FileHandle != p->RunningFile) return EFI_NOT_FOUND;
  UINT8* progress = RunningProgress(p);
  if (progress == nullptr) return EFI_NOT_FOUND;
  if (*progress >= PEIM_SHADOW_REQUESTED) return EFI_ALREADY_STARTED;
  // Only a PEIM whose entry was called may ask: one that is still being loaded, checked or
  // was refused (its handle is public through the loaded-image record) would otherwise be
  // run from memory with no security or dependency check.
  if (*progress != PEIM_STARTED) return EFI_NOT_FOUND;
  *progress = PEIM_SHADOW_REQUESTED;
  return EFI_SUCCESS;
}

// Every dispatched volume is visited, not only those up to the current one: a PEIM of a
// later volume may have asked in an earlier pass, before memory was installed.
void RunShadowedPeims(CorePrivateData* Private) {
  const EFI_PEI_SERVICES** ps = ServicesOf(Private);
  UINT32 savedFv = Private->FvCursor;
  UINT32 savedPeim = Private->PeimCursor;
  EFI_PEI_FILE_HANDLE savedFile = Private->RunningFile;
  for (UINT32 v = 0; v < Private->DispatchFvCount && v < MAX_DISPATCH_FVS; ++v) {
    DispatchFvRecord* fv = &Private->DispatchFvs[v];
    for (UINT32 j = 0; j < MAX_PEIMS_PER_FV && fv->Files[j] != nullptr; ++j) {
      if (fv->Progress[j] != PEIM_SHADOW_REQUESTED) continue;
      UINT64 entry = 0;
      UINT32 auth = 0;
      ReportLoadStart(ps, fv->Files[j]);
      if (!EfiError(LoadPeim(ps, fv->Files[j], &entry, &auth))) {
        fv->Progress[j] = PEIM_FINISHED;
        Private->FvCursor = v;
        Private->RunningFile = fv->Files[j];
        Private->PeimCursor = j;
        CallPeim(entry, fv->Files[j], ps);
      }
      RunDispatchNotifications(ps);
    }
  }
  Private->FvCursor = savedFv;
  Private->PeimCursor = savedPeim;
  Private->RunningFile = savedFile;
}
