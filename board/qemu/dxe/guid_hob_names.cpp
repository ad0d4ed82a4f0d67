#include "board/qemu/dxe/guid_hob_names.h"

#include "board/qemu/board_ids.h"
#include "board/qemu/dxe/guid_hob_decoders.h"
#include "pi/cmos_hob.h"
#include "pi/dxe_handoff.h"
#include "pi/flash_layout.h"
#include "pi/recovery_capsule.h"
#include "platform/pm_status_hob.h"

namespace dxe {

namespace {

constexpr GuidHobName kGuidHobNames[] = {
    {gEfiMemoryTypeInformationGuid, "memory-type table", DecodeMemoryTypes},
    {FLASH_LAYOUT_HOB_GUID, "flash layout", DecodeFlashLayout},
    {gErrorStatusCodeHobGuid, "error status code", DecodeErrorStatusCode},
    {RECOVERY_CAPSULE_HOB_GUID, "recovery capsule", DecodeRecoveryCapsule},
    {gShadowCallbackHobGuid, "shadow callback", DecodeShadowCallback},
    {gPmStatusHobGuid, "PM status", DecodePmStatus},
    {gCmosHobGuid, "CMOS", DecodeCmos},
    {gBoardS3FallbackHobGuid, "S3 fallback", DecodeS3Fallback},
};

}  // namespace

bool SameGuid(const EFI_GUID& A, const EFI_GUID& B) {
  // Comparing byte by byte covers the whole GUID without depending on its fields.
  const UINT8* a = reinterpret_cast<const UINT8*>(&A);
  const UINT8* b = reinterpret_cast<const UINT8*>(&B);
  for (UINT32 i = 0; i < sizeof(EFI_GUID); i++)
    if (a[i] != b[i]) return false;
  return true;
}

const GuidHobName* FindGuidHobName(const EFI_GUID& Guid) {
  for (const GuidHobName& row : kGuidHobNames)
    if (SameGuid(row.Name, Guid)) return &row;
  // A null result is normal for a GUID without a row, so callers must test for it.
  return nullptr;
}

}  // namespace dxe
