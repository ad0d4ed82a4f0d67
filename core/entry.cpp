// CoreEntry and the main routine.
#include "core/entry.h"

#include "core/boot_phase.h"
#include "core/core_ppis.h"
#include "core/dispatcher.h"
#include "core/end_of_pei.h"
#include "core/init_lists.h"
#include "core/processor.h"
#include "core/record_setup.h"

extern "C" void EFIAPI CoreEntry(const EFI_SEC_PEI_HAND_OFF* SecCoreData, const EFI_PEI_PPI_DESCRIPTOR* PpiList) {
  PostCode(CORE_ENTRY_CHECKPOINT);
  MarkBootPhase(BootPhase::CoreEntered);
  RunPeiCore(SecCoreData, PpiList, nullptr);
  HaltProcessor();
}

extern "C" void ContinueInMemoryCopy(VOID* SecCoreData, VOID*, VOID* OldRecord) {
  MarkBootPhase(BootPhase::CoreReentered);
  RunPeiCore(static_cast<const EFI_SEC_PEI_HAND_OFF*>(SecCoreData), nullptr, static_cast<CorePrivateData*>(OldRecord));
  HaltProcessor();
}

// The record lives in this stack frame and the services pointer is taken from it, so neither may
// be used after the return; both callers halt at that point.
EFI_STATUS RunPeiCore(const EFI_SEC_PEI_HAND_OFF* SecCoreData, const EFI_PEI_PPI_DESCRIPTOR* PpiList,
                      CorePrivateData* OldRecord) {
  // Filled whole by SetUpRecord (zeroed or copied), so it needs no initializer here.
  CorePrivateData record;
  SetUpRecord(&record, SecCoreData, OldRecord);
  const EFI_PEI_SERVICES** ps = ServicesOf(&record);
  InstallCorePpis(&record, SecCoreData, PpiList, OldRecord != nullptr);
  if (OldRecord == nullptr) {
    RunInitList(PreMemoryInitList, ps);
  } else {
    RunInitList(PostMemoryInitList, ps);
    // These callbacks come ahead of RunShadowedPeims, which RunDispatcher calls first when
    // permanent memory is ready and the boot is not an S3 resume.
    RunShadowCallbacks(ps);
  }
  // When a PEIM installs memory at first entry, this call leaves through MigrateCore, and
  // FinishPei is then reached from the re-entry instead.
  RunDispatcher(SecCoreData, &record);
  return FinishPei(SecCoreData, &record);
}

void RunInitList(const EFI_PEIM_ENTRY_POINT2* List, const EFI_PEI_SERVICES** PeiServices) {
  for (; *List != nullptr; ++List) (*List)(nullptr, PeiServices);
}
