#include "recovery/volume_passes.h"

#include "core/boot_phase.h"
#include "core/debug_report.h"
#include "core/hob_list.h"
#include "core/mem.h"
#include "core/pages.h"
#include "pi/boot_mode.h"
#include "recovery/layout_table.h"
#include "recovery/publish_volume.h"
#include "recovery/recovery_mode.h"

namespace {

// The passes never change the table itself: each entry is handled on its own copy.
FlashLayoutEntry CopyOf(const FlashLayoutEntry* Entry) {
  FlashLayoutEntry copy;
  CopyMem(&copy, const_cast<FlashLayoutEntry*>(Entry), sizeof(copy));
  return copy;
}

// A volume of the table that cannot be published switches the boot to recovery mode; the
// debug line before the switch says which volume and why.
void RecoverOnFailure(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS Status, const FlashLayoutEntry& Entry) {
  if (!EfiError(Status) || (Entry.Flags & FV_NO_RECOVERY_ON_ERROR) != 0) return;
  DebugLine line;
  line.Text("volume ").Hex32((UINT32)Entry.BaseAddress).Text("+").Hex32(Entry.Size);
  line.Text(" of the flash layout table not published: ").Status(Status).Report(PeiServices);
  EnterRecoveryMode(PeiServices);
}

EFI_STATUS PublishAfterMemory(const EFI_PEI_SERVICES** PeiServices, FlashLayoutEntry* Entry, EFI_BOOT_MODE Mode) {
  // Publishing in place wins when an entry carries both flags. An entry with neither flag, or a
  // copy skipped on S3 resume, counts as success and so cannot trigger recovery.
  if (Entry->Flags & FV_PUBLISH_POST_MEMORY) return PublishVolume(PeiServices, Entry, FALSE);
  if ((Entry->Flags & FV_COPY_TO_MEMORY) == 0 || Mode == EFI_BOOT_ON_S3_RESUME) return EFI_SUCCESS;
  EFI_STATUS status = CopyVolumeToMemory(PeiServices, Entry);
  if (EfiError(status)) return status;
  return PublishVolume(PeiServices, Entry, FALSE);
}

}  // namespace

EFI_STATUS CopyVolumeToMemory(const EFI_PEI_SERVICES** PeiServices, FlashLayoutEntry* Entry) {
  if (Entry->BaseAddress > 0xFFFFFFFFull || Entry->BaseAddress + Entry->Size > 0x100000000ull)
    return EFI_VOLUME_CORRUPTED;
  const UINTN pages = (Entry->Size >> 12) + ((Entry->Size & (EFI_PAGE_SIZE - 1)) != 0 ? 1 : 0);
  EFI_PHYSICAL_ADDRESS memory = 0;
  EFI_STATUS status = (*PeiServices)->AllocatePages(PeiServices, EfiBootServicesData, pages, &memory);
  if (EfiError(status)) return status;
  MarkBootPhase(BootPhase::CopyBegin);
  CopyMem(HobAddress<VOID>(memory), HobAddress<VOID>(Entry->BaseAddress), Entry->Size);
  MarkBootPhase(BootPhase::CopyEnd);
  Entry->BaseAddress = memory;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PreMemoryVolumePass(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices) {
  (void)FileHandle;
  LayoutTable table;
  if (EfiError(FindFlashLayoutTable(PeiServices, &table))) return EFI_SUCCESS;
  for (UINT32 i = 0; i < table.Count; i++) {
    FlashLayoutEntry copy = CopyOf(&table.Entries[i]);
    if (copy.Flags & FV_PUBLISH_PRE_MEMORY) RecoverOnFailure(PeiServices, PublishVolume(PeiServices, &copy, FALSE), copy);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PostMemoryVolumePass(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices) {
  (void)FileHandle;
  EFI_BOOT_MODE mode = EFI_BOOT_WITH_FULL_CONFIGURATION;
  (*PeiServices)->GetBootMode(PeiServices, &mode);
  LayoutTable table;
  if (EfiError(FindFlashLayoutTable(PeiServices, &table))) return EFI_SUCCESS;
  for (UINT32 i = 0; i < table.Count; i++) {
    FlashLayoutEntry copy = CopyOf(&table.Entries[i]);
    RecoverOnFailure(PeiServices, PublishAfterMemory(PeiServices, &copy, mode), copy);
  }
  return EFI_SUCCESS;
}
