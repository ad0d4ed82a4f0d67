#include "core/dispatch_report.h"

#include "core/debug_report.h"
#include "core/depex.h"
#include "core/ppi_database.h"
#include "core/section_search.h"
#include "pi/section.h"

namespace {

// The first PPI the PEIM's dependency expression pushes that is not installed, or null: the
// term a firmware engineer looks at first.
const EFI_GUID* FirstUnmetPpi(CorePrivateData* Private, EFI_PEI_FILE_HANDLE File) {
  VOID* data = nullptr;
  if (EfiError(FfsFindSectionData(ServicesOf(Private), EFI_SECTION_PEI_DEPEX, File, &data))) return nullptr;
  const auto* at = static_cast<const UINT8*>(data);
  const auto* header = reinterpret_cast<const EFI_COMMON_SECTION_HEADER*>(at - sizeof(EFI_COMMON_SECTION_HEADER));
  const UINT8* end = at + (SectionSize(header) - (UINT32)sizeof(EFI_COMMON_SECTION_HEADER));
  while (at < end) {
    const UINT8 op = *at++;
    if (op != EFI_DEP_PUSH && op != EFI_DEP_BEFORE && op != EFI_DEP_AFTER) continue;
    if (end - at < (INTN)sizeof(EFI_GUID)) return nullptr;
    const auto* guid = reinterpret_cast<const EFI_GUID*>(at);
    at += sizeof(EFI_GUID);
    VOID* ppi = nullptr;
    if (op == EFI_DEP_PUSH && EfiError(LocatePpi(ServicesOf(Private), guid, 0, nullptr, &ppi))) return guid;
  }
  return nullptr;
}

void ReportPending(CorePrivateData* Private, const DispatchFvRecord& Volume, UINT32 Position) {
  EFI_PEI_FILE_HANDLE file = Volume.Files[Position];
  // The a priori PEIMs of a volume skip their expressions in every pass.
  const bool ready = Position < Volume.AprioriCount || PeimReady(Private, file, MAX_PEIMS_PER_FV);
  const EFI_GUID* unmet = ready ? nullptr : FirstUnmetPpi(Private, file);
  const char* why = ready ? "it did not load or was refused" : "its dependency expression is not satisfied";
  DebugLine line;
  line.Text("PEIM ").File(file).Text(" never dispatched: ").Text(why);
  if (unmet != nullptr) line.Text(", no PPI ").Ppi(*unmet);
  line.Report(ServicesOf(Private));
}

}  // namespace

void ReportLoadStart(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE FileHandle) {
  DebugLine line;
  line.Text("loading file ").File(FileHandle).Report(PeiServices);
}

void ReportLoadFailure(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE FileHandle, EFI_STATUS Status) {
  DebugLine line;
  line.Text("PEIM ").File(FileHandle).Text(" not loaded: ").Status(Status).Report(PeiServices);
}

void ReportRefused(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE FileHandle, EFI_STATUS Security,
                   UINT32 AuthenticationState) {
  DebugLine line;
  line.Text("PEIM ").File(FileHandle).Text(" refused: security ").Status(Security);
  line.Text(", authentication state ").Hex32(AuthenticationState).Report(PeiServices);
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
