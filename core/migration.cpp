// Moving the core into permanent memory once a PEIM has installed it.
#include "core/boot_phase.h"
#include "core/dispatcher.h"
#include "core/dispatch_report.h"
#include "core/entry.h"
#include "core/file_walk.h"
#include "core/mem.h"
#include "core/processor.h"
#include "core/services_anchor.h"
#include "core/status_services.h"

namespace {

// There is no sound place to continue from: the old stack is about to be left and no
// copy of the core is ready to run.
[[noreturn]] void AbortMigration(const EFI_PEI_SERVICES** ps, EFI_STATUS_CODE_VALUE Value) {
  ReportCoreStatus(ps, SC_MIGRATION_TYPE, Value);
  HaltProcessor();
}

VOID* PoolOrHalt(const EFI_PEI_SERVICES** ps, UINTN Size) {
  VOID* buffer = nullptr;
  if (EfiError(PoolAllocate(ps, Size, &buffer)) || buffer == nullptr) AbortMigration(ps, SC_MIGRATION_NO_POOL);
  return buffer;
}

// The entry point of the core's own file, loaded again (into memory now).
UINT32 LoadCoreCopy(CorePrivateData* p) {
  const EFI_PEI_SERVICES** ps = ServicesOf(p);
  EFI_PEI_FILE_HANDLE core = nullptr;
  if (p->DispatchFvCount == 0 ||
      EfiError(WalkFiles(p->DispatchFvs[0].Volume, nullptr, EFI_FV_FILETYPE_PEI_CORE, &core, nullptr))) {
    AbortMigration(ps, SC_MIGRATION_NO_CORE_FILE);
  }
  UINT64 entry = 0;
  UINT32 auth = 0;
  ReportLoadStart(ps, core);
  if (EfiError(LoadPeim(ps, core, &entry, &auth)) || entry == 0 || (entry >> 32) != 0) {
    AbortMigration(ps, SC_MIGRATION_CORE_NOT_LOADED);
  }
  return (UINT32)entry;
}

}  // namespace

void MoveIdtToMemory(const EFI_PEI_SERVICES** PeiServices) {
  IdtRegister idtr;
  StoreIdtr(&idtr);
  UINTN bytes = (UINTN)idtr.Limit + 1;
  UINT8* buffer = static_cast<UINT8*>(PoolOrHalt(PeiServices, bytes + sizeof(UINT32)));
  CopyMem(buffer + sizeof(UINT32), reinterpret_cast<VOID*>((UINTN)idtr.Base), bytes);
  IdtRegister moved{idtr.Limit, (UINT32)(UINTN)(buffer + sizeof(UINT32))};
  LoadIdtr(&moved);
  WriteServicesAnchor(PeiServices);
}

// The record is copied last, after the core file's load, so that whatever the load and its
// notifications changed in the record travels with it.
void MigrateCore(const EFI_SEC_PEI_HAND_OFF* SecCoreData, CorePrivateData* Private) {
  const EFI_PEI_SERVICES** ps = ServicesOf(Private);
  MarkBootPhase(BootPhase::MigrationStarted);
  ReportMigration(Private);
  Private->PeimCursor += 1;
  Private->ResumingPass = 1;
  MoveIdtToMemory(ps);
  VOID* copy = PoolOrHalt(ps, sizeof(CorePrivateData));
  UINT32 entry = LoadCoreCopy(Private);
  CopyMem(copy, Private, sizeof(CorePrivateData));
  // The core file's entry point is CoreEntry; ContinueInMemoryCopy lies at the same distance
  // from it in every copy of the image, and has the type the stack switch calls.
  UINTN routine = (UINTN)entry + ((UINTN)&ContinueInMemoryCopy - (UINTN)&CoreEntry);
  UINTN stackTop = (UINTN)(UINT32)(Private->PermanentMemoryBase + Private->NewStackSize - 16);
  SwitchToNewStack(reinterpret_cast<StackSwitchRoutine>(routine), const_cast<EFI_SEC_PEI_HAND_OFF*>(SecCoreData),
                   nullptr, copy, reinterpret_cast<VOID*>(stackTop));
  AbortMigration(ps, SC_MIGRATION_RETURNED);
}
