#include "core/record_setup.h"

#include "core/hob_list.h"
#include "core/mem.h"
#include "core/services_anchor.h"
#include "core/services_table.h"

namespace {

void CopyTemplate(EFI_PEI_SERVICES* Table) {
  CopyMem(Table, const_cast<EFI_PEI_SERVICES*>(&ServicesTableTemplate), sizeof(EFI_PEI_SERVICES));
}

void StartFirstEntry(CorePrivateData* p, const EFI_SEC_PEI_HAND_OFF* Sec) {
  ClearBytes(p, sizeof(*p));
  p->RecordTag = CORE_RECORD_TAG;
  CopyTemplate(&p->ServicesTable);
  p->ServicesPointer = &p->ServicesTable;
  p->PermanentMemoryReady = 0;
  p->HandoffHob = static_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(Sec->PeiTemporaryRamBase);
  WriteHandoffTable(EFI_BOOT_WITH_FULL_CONFIGURATION, (UINTN)Sec->PeiTemporaryRamBase, Sec->PeiTemporaryRamSize);
  p->PassList = p->DispatchFvs[0].Files;
  p->NextNotifySlot = PPI_SLOT_COUNT - 1;
  p->DispatchBoundary = PPI_SLOT_COUNT - 1;
  p->DispatchCoveredBoundary = PPI_SLOT_COUNT - 1;
}

void StartReentry(CorePrivateData* p, const CorePrivateData* Old) {
  CopyMem(p, const_cast<CorePrivateData*>(Old), sizeof(*p));
  // Saved first because the template holds null in both slots and would wipe them.
  EFI_PEI_CPU_IO_PPI* cpuIo = p->ServicesTable.CpuIo;
  EFI_PEI_PCI_CFG2_PPI* pciCfg = p->ServicesTable.PciCfg;
  CopyTemplate(&p->ServicesTable);
  p->ServicesTable.CpuIo = cpuIo;
  p->ServicesTable.PciCfg = pciCfg;
  // The copied pointer still addresses the table in the old record.
  p->ServicesPointer = &p->ServicesTable;
}

}  // namespace

void SetUpRecord(CorePrivateData* Private, const EFI_SEC_PEI_HAND_OFF* SecCoreData, const CorePrivateData* OldRecord) {
  if (OldRecord == nullptr) {
    StartFirstEntry(Private, SecCoreData);
  } else {
    StartReentry(Private, OldRecord);
  }
  Private->MigrationDue = 0;
  WriteServicesAnchor(ServicesOf(Private));
}
