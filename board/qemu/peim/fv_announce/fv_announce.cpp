// Announces the board's second firmware volume to the core through an FV-info PPI, so that
// the core dispatches its PEIMs too. The volume's place is fixed by the layout; its header is
// checked first, so a layout that moved or dropped it gets a log line instead of a bad volume.
#include "board/qemu/board_ids.h"
#include "board/qemu/board_map.h"
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "pi/firmware_volume.h"
#include "pi/ppi/fv_info.h"

using namespace board;

namespace {

// Plain const: the volume address is an integer-to-pointer conversion, which the compiler still
// folds into constant data (the XIP check of the build would refuse anything else).
const EFI_PEI_FIRMWARE_VOLUME_INFO_PPI kMainVolumeInfo = {
    gEfiFirmwareFileSystem2Guid, (VOID*)BOARD_MAIN_VOLUME_BASE, BOARD_MAIN_VOLUME_SIZE, nullptr, nullptr};
const EFI_PEI_PPI_DESCRIPTOR kMainVolumeDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiFirmwareVolumeInfoPpiGuid,
    const_cast<EFI_PEI_FIRMWARE_VOLUME_INFO_PPI*>(&kMainVolumeInfo)};

bool SameGuid(const EFI_GUID& A, const EFI_GUID& B) {
  const UINT8* a = (const UINT8*)&A;
  const UINT8* b = (const UINT8*)&B;
  for (UINT32 i = 0; i < sizeof(EFI_GUID); i++)
    if (a[i] != b[i]) return false;
  return true;
}

// The header fields read all lie inside the volume's first 0x48 bytes and its extended header,
// which must itself lie inside the volume.
bool IsMainVolume(const EFI_FIRMWARE_VOLUME_HEADER* Fv) {
  if (Fv->Signature != EFI_FVH_SIGNATURE || Fv->FvLength != BOARD_MAIN_VOLUME_SIZE) return false;
  if (Fv->ExtHeaderOffset == 0 ||
      Fv->ExtHeaderOffset + sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER) > BOARD_MAIN_VOLUME_SIZE)
    return false;
  auto* ext = (const EFI_FIRMWARE_VOLUME_EXT_HEADER*)((const UINT8*)Fv + Fv->ExtHeaderOffset);
  return SameGuid(ext->FvName, gBoardMainVolumeGuid);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI FvAnnounceEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("FvAnnounce", (const void*)&FvAnnounceEntry);
  if (!IsMainVolume((const EFI_FIRMWARE_VOLUME_HEADER*)BOARD_MAIN_VOLUME_BASE)) {
    DebugText("FvAnnounce: no main volume at 0x");
    DebugHex32(BOARD_MAIN_VOLUME_BASE);
    DebugChar('\n');
    return EFI_NOT_FOUND;
  }
  DebugText("FvAnnounce: main volume at 0x");
  DebugHex32(BOARD_MAIN_VOLUME_BASE);
  DebugText(", 0x");
  DebugHex32(BOARD_MAIN_VOLUME_SIZE);
  DebugText(" bytes\n");
  return (*PeiServices)->InstallPpi(PeiServices, &kMainVolumeDescriptor);
}
