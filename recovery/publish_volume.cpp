/*
 * Publishes a layout volume through an FV HOB and an FV-info PPI. Address hooks run first and may
 * rewrite the entry, so the header check and both records use the address they leave behind; the
 * caller must pass an entry it can let change.
 */
#include "recovery/publish_volume.h"

#include "pi/hob.h"
#include "recovery/fv_info.h"
#include "recovery/volume_header.h"

namespace {

constexpr UINT64 BOOT_BLOCK_TABLE_ADDRESS = 0xFFEB0000ull;
constexpr UINTN BOOT_BLOCK_MOVED_ADDRESS = 0xFFF50000u;

}  // namespace

const VOLUME_ADDRESS_HOOK VolumeAddressHooks[] = {RedirectBootBlockVolume, nullptr};

BOOLEAN RedirectBootBlockVolume(const EFI_PEI_SERVICES** PeiServices, FlashLayoutEntry* Entry, UINT32 Flags) {
  (void)Flags;
  EFI_PEI_FV_HANDLE boot = nullptr;
  // Both conditions must hold: the entry names 0xFFEB0000 and the core's first volume sits at
  // 0xFFF50000. Otherwise the entry keeps its address.
  if (Entry->BaseAddress == BOOT_BLOCK_TABLE_ADDRESS &&
      !EfiError((*PeiServices)->FfsFindNextVolume(PeiServices, 0, &boot)) &&
      reinterpret_cast<UINTN>(boot) == BOOT_BLOCK_MOVED_ADDRESS)
    Entry->BaseAddress = BOOT_BLOCK_MOVED_ADDRESS;
  return TRUE;
}

EFI_STATUS PublishVolume(const EFI_PEI_SERVICES** PeiServices, FlashLayoutEntry* Entry, BOOLEAN CheckOnly) {
  for (const VOLUME_ADDRESS_HOOK* hook = VolumeAddressHooks; *hook != nullptr; hook++)
    if (!(*hook)(PeiServices, Entry, Entry->Flags)) return EFI_VOLUME_CORRUPTED;
  EFI_FIRMWARE_VOLUME_HEADER header;
  if (!ReadVolumeHeader(Entry, &header)) return EFI_VOLUME_CORRUPTED;
  if (CheckOnly) return EFI_SUCCESS;
  VOID* hob = nullptr;
  EFI_STATUS status = (*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_FV, sizeof(EFI_HOB_FIRMWARE_VOLUME), &hob);
  if (EfiError(status)) return status;
  auto* fv = static_cast<EFI_HOB_FIRMWARE_VOLUME*>(hob);
  fv->BaseAddress = Entry->BaseAddress;
  fv->Length = Entry->Size;
  // The HOB already exists here, so a failure, such as EFI_VOLUME_FULL from the capsule filter,
  // leaves it in the list.
  return InstallFvInfoPpi(PeiServices, Entry, nullptr, nullptr);
}
