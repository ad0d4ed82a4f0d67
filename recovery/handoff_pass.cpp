/*
 * Walks the flash layout table and settles, entry by entry, which volumes DXE gets to see. The
 * table comes from the boot volume or from a recovery image, and each entry is worked on as a
 * copy, so address changes never reach the table. Afterwards the table itself is recorded in a
 * HOB, with its addresses as written.
 */
#include "recovery/handoff_pass.h"

#include "core/hob_list.h"
#include "core/mem.h"
#include "pi/recovery_capsule.h"
#include "recovery/image_layout.h"
#include "recovery/nested_volume.h"
#include "recovery/publish_volume.h"
#include "recovery/volume_hobs.h"

namespace {

constexpr UINT32 PUBLISHED_IN_PEI = FV_PUBLISH_PRE_MEMORY | FV_PUBLISH_POST_MEMORY | FV_COPY_TO_MEMORY;

void PublishForDxe(const EFI_PEI_SERVICES** PeiServices, FlashLayoutEntry* Copy, bool AlreadyPublished) {
  // A failed publication does not stop the nested step. PublishVolume may also move
  // Copy->BaseAddress through its hooks, and the nested search then uses the new address.
  if (!AlreadyPublished) PublishVolume(PeiServices, Copy, FALSE);
  if (Copy->Flags & FV_PUBLISH_NESTED) PublishNestedVolume(PeiServices, Copy);
}

// An entry of a recovery image is taken only when its volume lies inside the image.
bool PointIntoImage(const VOID* Image, FlashLayoutEntry* Copy) {
  // The offset is tested first so that the subtraction cannot wrap. A volume 0x1000 bytes before
  // the image's end passes with Size 0x1000 and fails with 0x1001.
  if (Copy->ImageOffset > RECOVERY_IMAGE_SIZE || Copy->Size > RECOVERY_IMAGE_SIZE - Copy->ImageOffset) return false;
  Copy->BaseAddress = reinterpret_cast<UINTN>(Image) + Copy->ImageOffset;
  return true;
}

void HandOffEntry(const EFI_PEI_SERVICES** PeiServices, const VOID* Image, const FlashLayoutEntry* Entry) {
  FlashLayoutEntry copy;
  CopyMem(&copy, const_cast<FlashLayoutEntry*>(Entry), sizeof(copy));
  if (Image != nullptr && !PointIntoImage(Image, &copy)) return;
  const UINT32 flags = copy.Flags;
  // With an image the earlier HOBs are already hidden, so a volume for DXE is published afresh
  // whatever its PEI flags say. Without one, a volume carrying a PEI flag is taken as published
  // and only its nested volume is handled.
  if (flags & FV_PUBLISH_FOR_DXE)
    PublishForDxe(PeiServices, &copy, Image == nullptr && (flags & PUBLISHED_IN_PEI) != 0);
  else if (Image == nullptr && (flags & PUBLISHED_IN_PEI) != 0)
    HideVolumeHobs(PeiServices, &copy);  // the address as the table writes it
}

// The table, terminator included, for the later phases; skipped when it does not fit a HOB.
void RecordLayout(const EFI_PEI_SERVICES** PeiServices, const LayoutTable* Table) {
  // A Count of 3 copies four entries, the last being the terminator.
  const UINT64 tableBytes = (UINT64)(Table->Count + 1) * sizeof(FlashLayoutEntry);
  if (sizeof(EFI_HOB_GUID_TYPE) + tableBytes > HOB_MAX_LENGTH) return;
  VOID* hob = nullptr;
  if (EfiError((*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_GUID_EXTENSION,
                                         static_cast<UINT16>(sizeof(EFI_HOB_GUID_TYPE) + tableBytes), &hob)))
    return;
  auto* named = static_cast<EFI_HOB_GUID_TYPE*>(hob);
  CopyMem(&named->Name, const_cast<EFI_GUID*>(&FLASH_LAYOUT_HOB_GUID), sizeof(EFI_GUID));
  CopyMem(named + 1, const_cast<FlashLayoutEntry*>(Table->Entries), static_cast<UINTN>(tableBytes));
}

}  // namespace

EFI_STATUS HandOffVolumePass(const VOID* Image, const EFI_PEI_SERVICES** PeiServices) {
  LayoutTable table;
  if (Image == nullptr) {
    if (EfiError(FindFlashLayoutTable(PeiServices, &table))) return EFI_SUCCESS;
  } else {
    if (EfiError(FindFlashLayoutInImage(Image, &table))) return EFI_NOT_FOUND;
    // Hiding waits until the image's table is found, and comes before the loop so that the new
    // HOBs stay visible.
    HideVolumeHobs(PeiServices, nullptr);
  }
  for (UINT32 i = 0; i < table.Count; i++) HandOffEntry(PeiServices, Image, &table.Entries[i]);
  RecordLayout(PeiServices, &table);
  return EFI_SUCCESS;
}
