/*
 * Tells the PEI core about a volume by installing an FV-info PPI for it. A capsule filter decides
 * first whether the volume may be announced; then one pool record is filled with both the
 * descriptor and the PPI. The record has to outlive the call, because the installed descriptor
 * points into it.
 */
#include "recovery/fv_info.h"

#include "core/hob_list.h"
#include "core/mem.h"
#include "pi/firmware_file.h"
#include "pi/firmware_volume.h"
#include "recovery/capsule_hob.h"

namespace {

// With a capsule loaded the core is to find the DXE core in the capsule, so the capsule's
// other volumes stay unknown to it (they still get their HOBs).
bool PassesCapsuleFilter(const EFI_PEI_SERVICES** PeiServices, const FlashLayoutEntry* Entry) {
  if (!CapsuleLoaded(PeiServices, nullptr)) return true;
  EFI_PEI_FILE_HANDLE file = nullptr;
  // The null file handle starts the search at the volume's first file, and any search failure
  // counts as no DXE core.
  return !EfiError((*PeiServices)->FfsFindNextFile(PeiServices, EFI_FV_FILETYPE_DXE_CORE,
                                                   HobAddress<VOID>(Entry->BaseAddress), &file));
}

}  // namespace

EFI_STATUS InstallFvInfoPpi(const EFI_PEI_SERVICES** PeiServices, const FlashLayoutEntry* Entry,
                            const EFI_GUID* ParentFvName, const EFI_GUID* ParentFileName) {
  if (!PassesCapsuleFilter(PeiServices, Entry)) return EFI_VOLUME_FULL;
  VOID* pool = nullptr;
  if (EfiError((*PeiServices)->AllocatePool(PeiServices, sizeof(FvInfoRecord), &pool))) return EFI_VOLUME_FULL;
  auto* record = static_cast<FvInfoRecord*>(pool);
  auto* header = HobAddress<EFI_FIRMWARE_VOLUME_HEADER>(Entry->BaseAddress);
  record->Descriptor.Flags = EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
  record->Descriptor.Guid = &gEfiPeiFirmwareVolumeInfoPpiGuid;
  record->Descriptor.Ppi = &record->Info;
  // The format GUID is read through the header in place, so BaseAddress must already be the
  // volume's readable address.
  CopyMem(&record->Info.FvFormat, &header->FileSystemGuid, sizeof(EFI_GUID));
  record->Info.FvInfo = header;
  record->Info.FvInfoSize = Entry->Size;
  record->Info.ParentFvName = const_cast<EFI_GUID*>(ParentFvName);
  record->Info.ParentFileName = const_cast<EFI_GUID*>(ParentFileName);
  return (*PeiServices)->InstallPpi(PeiServices, &record->Descriptor);
}
