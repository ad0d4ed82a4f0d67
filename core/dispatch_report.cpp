/*
 * Turns dispatch progress into debug lines, built piece by piece in a local DebugLine and sent
 * through the PEI services by Report. The closing report walks the dispatch volumes for PEIMs
 * whose Progress is still pending, then asks PeimReady once more to tell an unmet dependency from
 * a failed load or a refusal. The functions here write none of the dispatch state themselves.
 */
#include "core/dispatch_report.h"

#include "core/debug_report.h"
#include "core/depex.h"

namespace {

void ReportPending(CorePrivateData* Private, const DispatchFvRecord& Volume, UINT32 Position) {
  EFI_PEI_FILE_HANDLE file = Volume.Files[Position];
  // The a priori PEIMs of a volume skip their expressions in every pass.
  bool ready = Position < Volume.AprioriCount || PeimReady(Private, file, MAX_PEIMS_PER_FV);
  DebugLine line;
  line.Text("PEIM ").File(file).Text(" never dispatched: ");
  line.Text(ready ? "it did not load or was refused" : "its dependency expression is not satisfied");
  line.Report(ServicesOf(Private));
}

}  // namespace

void ReportLoadStart(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE FileHandle) {
  DebugLine line;
  line.Text("loading file ").File(FileHandle).Report(PeiServices);
}

void ReportLoadFailure(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE FileHandle, EFI_STATUS Status) {
  DebugLine line;
  line.Text("PEIM ").File(FileHandle).Text(" not loaded: ").Hex32(Status).Report(PeiServices);
}

void ReportDispatchEnd(CorePrivateData* Private, UINT32 Passes) {
  DebugLine line;
  line.Text("dispatch ended after ").Decimal(Passes).Text(Passes == 1 ? " pass" : " passes");
  line.Report(ServicesOf(Private));
  for (UINT32 v = 0; v < Private->DispatchFvCount && v < MAX_DISPATCH_FVS; ++v) {
    const DispatchFvRecord& fv = Private->DispatchFvs[v];
    // A volume's list ends at its first null entry, or at the array limit when it is full.
    for (UINT32 j = 0; j < MAX_PEIMS_PER_FV && fv.Files[j] != nullptr; ++j) {
      // DispatchPeim moves Progress on only just before calling the PEIM, so a failed load or a
      // refusal still shows as pending.
      if (fv.Progress[j] == PEIM_PENDING) ReportPending(Private, fv, j);
    }
  }
}

void ReportMigration(CorePrivateData* Private) {
  DebugLine line;
  line.Text("migrating into permanent memory at ").Hex32((UINT32)Private->PermanentMemoryBase);
  line.Text(", stack ").Decimal((UINT32)Private->NewStackSize).Text(" bytes");
  line.Report(ServicesOf(Private));
}
