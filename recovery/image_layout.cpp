#include "recovery/image_layout.h"

#include "core/mem.h"
#include "pi/firmware_file.h"
#include "pi/recovery_capsule.h"
#include "recovery/dword_scan.h"

namespace {

constexpr UINT32 SUBTYPE_GUID_OFFSET = 28;
constexpr UINT32 HIGHEST_PLACE =
    (RECOVERY_IMAGE_SIZE - FLASH_LAYOUT_TABLE_OFFSET - sizeof(FlashLayoutEntry)) & ~3u;

// Past the name's first dword, which the scan has matched.
bool IsLayoutFileAt(const UINT8* Place) {
  return CompareBytes(Place, &FLASH_LAYOUT_FILE_GUID, sizeof(EFI_GUID)) == 0 &&
         CompareBytes(Place + SUBTYPE_GUID_OFFSET, &FLASH_LAYOUT_SECTION_GUID, sizeof(EFI_GUID)) == 0;
}

}  // namespace

EFI_STATUS FindFlashLayoutInImage(const VOID* Image, LayoutTable* Table) {
  const auto* image = static_cast<const UINT8*>(Image);
  // Places below `end`, downward: the next whose first dword is the name's, which few are.
  for (UINT32 end = HIGHEST_PLACE + 4; end >= 4;) {
    const UINT8* hit = FindDwordDown(image + end - 4, end / 4, FLASH_LAYOUT_FILE_GUID.Data1);
    if (hit == nullptr) break;
    UINT32 place = static_cast<UINT32>(hit - image);
    end = place;
    if (!IsLayoutFileAt(image + place)) continue;
    UINT32 length = FfsFileSize(reinterpret_cast<const UnalignedFfsFileHeader*>(image + place));
    if (length > RECOVERY_IMAGE_SIZE - place) length = RECOVERY_IMAGE_SIZE - place;
    if (!EfiError(ReadLayoutTable(image + place, length, Table))) return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}
