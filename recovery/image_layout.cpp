/*
 * Finds the layout table in a raw recovery image by looking for the layout file's two GUIDs,
 * without walking volumes or files. The scan runs from the top down, so the highest match with a
 * terminated table wins.
 */
#include "recovery/image_layout.h"

#include "core/mem.h"
#include "pi/firmware_file.h"
#include "pi/recovery_capsule.h"

namespace {

constexpr UINT32 SUBTYPE_GUID_OFFSET = 28;
constexpr UINT32 HIGHEST_PLACE =
    (RECOVERY_IMAGE_SIZE - FLASH_LAYOUT_TABLE_OFFSET - sizeof(FlashLayoutEntry)) & ~3u;

bool IsLayoutFileAt(const UINT8* Place) {
  UINT32 first = 0;
  __builtin_memcpy(&first, Place, sizeof(first));  // one load: the scan touches every fourth byte
  return first == FLASH_LAYOUT_FILE_GUID.Data1 && CompareBytes(Place, &FLASH_LAYOUT_FILE_GUID, sizeof(EFI_GUID)) == 0 &&
         CompareBytes(Place + SUBTYPE_GUID_OFFSET, &FLASH_LAYOUT_SECTION_GUID, sizeof(EFI_GUID)) == 0;
}

}  // namespace

EFI_STATUS FindFlashLayoutInImage(const VOID* Image, LayoutTable* Table) {
  const auto* image = static_cast<const UINT8*>(Image);
  // The loop steps down before it looks, so it starts 4 above the highest place. At 4 it still
  // checks place 0, then ends without the unsigned counter wrapping.
  for (UINT32 place = HIGHEST_PLACE + 4; place >= 4;) {
    place -= 4;
    if (!IsLayoutFileAt(image + place)) continue;
    UINT32 length = FfsFileSize(reinterpret_cast<const UnalignedFfsFileHeader*>(image + place));
    if (length > RECOVERY_IMAGE_SIZE - place) length = RECOVERY_IMAGE_SIZE - place;
    if (!EfiError(ReadLayoutTable(image + place, length, Table))) return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}
