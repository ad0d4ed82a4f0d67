/*
 * Takes a firmware volume out of a file in an outer volume and announces it to DXE and the PEI
 * core. The inner header is copied out and its length checked against the section before anything
 * is published. The FV2 HOB comes before the FV-info PPI, and a failure at the PPI leaves the HOB
 * in place.
 */
#include "recovery/nested_volume.h"

#include "core/hob_list.h"
#include "core/mem.h"
#include "pi/firmware_file.h"
#include "pi/hob.h"
#include "recovery/fv_info.h"
#include "recovery/publish_volume.h"
#include "recovery/volume_header.h"

namespace {

EFI_STATUS RecordNestedVolume(const EFI_PEI_SERVICES** PeiServices, const FlashLayoutEntry* Nested,
                              const EFI_FIRMWARE_VOLUME_HEADER* Header, const EFI_GUID* FileName) {
  VOID* hob = nullptr;
  EFI_STATUS status =
      (*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_FV2, sizeof(EFI_HOB_FIRMWARE_VOLUME2), &hob);
  if (EfiError(status)) return status;
  auto* fv2 = static_cast<EFI_HOB_FIRMWARE_VOLUME2*>(hob);
  fv2->BaseAddress = Nested->BaseAddress;
  fv2->Length = Nested->Size;
  // The volume's own name is optional; without one the HOB carries a zero GUID.
  const EFI_GUID* name = VolumeExtName(HobAddress<VOID>(Nested->BaseAddress), Header);
  if (name != nullptr)
    CopyMem(&fv2->FvName, const_cast<EFI_GUID*>(name), sizeof(EFI_GUID));
  else
    ClearBytes(&fv2->FvName, sizeof(EFI_GUID));
  CopyMem(&fv2->FileName, const_cast<EFI_GUID*>(FileName), sizeof(EFI_GUID));
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS PublishNestedVolume(const EFI_PEI_SERVICES** PeiServices, const FlashLayoutEntry* Entry) {
  EFI_FIRMWARE_VOLUME_HEADER outer;
  if (!ReadVolumeHeader(Entry, &outer)) return EFI_VOLUME_CORRUPTED;
  EFI_PEI_FILE_HANDLE file = nullptr;
  EFI_STATUS status = (*PeiServices)->FfsFindNextFile(PeiServices, EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE,
                                                      HobAddress<VOID>(Entry->BaseAddress), &file);
  if (EfiError(status)) return status;
  VOID* image = nullptr;
  UINT32 imageLength = 0;
  status = FindSectionDecompressing(PeiServices, EFI_SECTION_FIRMWARE_VOLUME_IMAGE, file, &image, &imageLength);
  if (EfiError(status)) return status;
  // The nested volume's FvLength is all there is to bound it, so it must lie in its section.
  if (imageLength < sizeof(EFI_FIRMWARE_VOLUME_HEADER)) return EFI_VOLUME_CORRUPTED;
  EFI_FIRMWARE_VOLUME_HEADER inner;
  CopyMem(&inner, image, sizeof(inner));
  // A section with 0x10000 bytes of data accepts an FvLength of 0x10000 and refuses 0x10001.
  // Passing this test also means the length fits the 32-bit Size below.
  if (inner.FvLength > imageLength) return EFI_VOLUME_CORRUPTED;
  FlashLayoutEntry nested = {reinterpret_cast<UINTN>(image), 0, static_cast<UINT32>(inner.FvLength), 0, Entry->Flags};
  // The check-only call runs the address hooks and the header check but makes no FV HOB. A base
  // address changed by a hook carries over into the HOB and the PPI.
  status = PublishVolume(PeiServices, &nested, TRUE);
  if (EfiError(status)) return status;
  // An FFS file header begins with the file's name GUID, so the file handle doubles as a pointer
  // to the name.
  const auto* fileName = static_cast<const EFI_GUID*>(file);
  status = RecordNestedVolume(PeiServices, &nested, &inner, fileName);
  if (EfiError(status)) return status;
  return InstallFvInfoPpi(PeiServices, &nested, VolumeExtName(HobAddress<VOID>(Entry->BaseAddress), &outer), fileName);
}
