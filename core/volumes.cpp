// Volumes arrive by FV-info PPI and are never removed.
#include "core/volumes.h"

#include "core/file_walk.h"
#include "core/mem.h"
#include "core/ppi_database.h"
#include "pi/ppi/fv_info.h"

namespace {

// The terminate flag makes this single descriptor a complete list for NotifyPpi.
const EFI_PEI_NOTIFY_DESCRIPTOR FvInfoNotification = {
    EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
    &gEfiPeiFirmwareVolumeInfoPpiGuid, OnFvInfoPpi};

// Volumes are compared by address, not by content: the same volume copied elsewhere counts as a
// new one.
bool IsDispatchVolume(const CorePrivateData* priv, const VOID* volume) {
  for (UINT32 i = 0; i < priv->DispatchFvCount && i < MAX_DISPATCH_FVS; i++) {
    if (priv->DispatchFvs[i].Volume == volume) {
      return true;
    }
  }
  return false;
}

// Appends without looking for duplicates; the position taken here is the Instance under which
// FfsFindNextVolume later finds the volume.
bool AddKnownVolume(CorePrivateData* priv, const VOID* volume) {
  if (priv->KnownVolumeCount >= MAX_KNOWN_VOLUMES) {
    return false;
  }
  priv->KnownVolumes[priv->KnownVolumeCount++] = static_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(volume);
  return true;
}

// The announcer vouches for FvInfoSize bytes at FvInfo: the header must lie inside them and
// claim no more, and the volume must end below the end of the address space.
bool WithinAnnouncement(const EFI_PEI_FIRMWARE_VOLUME_INFO_PPI* info) {
  if (info->FvInfo == nullptr || info->FvInfoSize < sizeof(EFI_FIRMWARE_VOLUME_HEADER)) {
    return false;
  }
  const auto* volume = static_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(info->FvInfo);
  return volume->FvLength <= info->FvInfoSize && VolumeExtent(volume) == volume->FvLength;
}

}  // namespace

EFI_STATUS EFIAPI FfsFindNextVolume(const EFI_PEI_SERVICES** PeiServices, UINTN Instance,
                                    EFI_PEI_FV_HANDLE* VolumeHandle) {
  if (VolumeHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  CorePrivateData* priv = PrivateFromServices(PeiServices);
  // Instance counts from 0: with two known volumes, 0 and 1 succeed and 2 gives EFI_NOT_FOUND.
  if (Instance >= priv->KnownVolumeCount || Instance >= MAX_KNOWN_VOLUMES) {
    return EFI_NOT_FOUND;
  }
  *VolumeHandle = const_cast<EFI_FIRMWARE_VOLUME_HEADER*>(priv->KnownVolumes[Instance]);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FfsGetVolumeInfo(EFI_PEI_FV_HANDLE VolumeHandle, EFI_FV_INFO* VolumeInfo) {
  if (VolumeHandle == nullptr || VolumeInfo == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const auto* volume = static_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(VolumeHandle);
  VolumeInfo->FvAttributes = volume->Attributes;
  VolumeInfo->FvFormat = volume->FileSystemGuid;
  // The name is read only when the extended header lies inside the volume.
  if (volume->ExtHeaderOffset != 0 && volume->ExtHeaderOffset + sizeof(EFI_GUID) <= VolumeExtent(volume)) {
    const auto* ext = reinterpret_cast<const UnalignedVolumeExtHeader*>(
        static_cast<const UINT8*>(VolumeHandle) + volume->ExtHeaderOffset);
    VolumeInfo->FvName = ext->FvName;
  }
  VolumeInfo->FvStart = VolumeHandle;
  VolumeInfo->FvSize = volume->FvLength;
  return EFI_SUCCESS;
}

bool VolumeContaining(CorePrivateData* Private, UINTN Address, const EFI_FIRMWARE_VOLUME_HEADER** Volume,
                      UINT64* Extent) {
  for (UINT32 i = 0; i < Private->DispatchFvCount && i < MAX_DISPATCH_FVS; i++) {
    const EFI_FIRMWARE_VOLUME_HEADER* fv = Private->DispatchFvs[i].Volume;
    const UINTN start = reinterpret_cast<UINTN>(fv);
    // Measured from the start, so a volume reaching the top of the address space cannot wrap;
    // one claiming to reach past it contains nothing.
    if (fv == nullptr || Address <= start) continue;
    const UINT64 extent = VolumeExtent(fv);
    if (Address - start < extent) {
      *Volume = fv;
      if (Extent != nullptr) *Extent = extent;
      return true;
    }
  }
  return false;
}

EFI_STATUS EFIAPI OnFvInfoPpi(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID* Ppi) {
  if (Ppi == nullptr) {
    return EFI_SUCCESS;
  }
  CorePrivateData* priv = PrivateFromServices(PeiServices);
  const auto* info = static_cast<const EFI_PEI_FIRMWARE_VOLUME_INFO_PPI*>(Ppi);
  if (GuidEquals(&info->FvFormat, &gEfiFirmwareFileSystem2Guid)) {
    if (IsDispatchVolume(priv, info->FvInfo)) {
      return EFI_SUCCESS;
    }
    if (!WithinAnnouncement(info)) {
      return EFI_VOLUME_CORRUPTED;
    }
    // The known list is never shorter than the dispatch list, so a full dispatch list
    // means both are full.
    if (priv->DispatchFvCount >= MAX_DISPATCH_FVS) {
      return EFI_OUT_OF_RESOURCES;
    }
    priv->DispatchFvs[priv->DispatchFvCount++].Volume =
        static_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(info->FvInfo);
  }
  return AddKnownVolume(priv, info->FvInfo) ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

void RegisterBootFirmwareVolume(CorePrivateData* Private, const EFI_FIRMWARE_VOLUME_HEADER* BootVolume) {
  Private->DispatchFvs[0].Volume = BootVolume;
  Private->DispatchFvCount = 1;
  Private->KnownVolumes[0] = BootVolume;
  Private->KnownVolumeCount = 1;
  // Registered last: the callback appends at the current counts, so the boot volume must already
  // hold entry 0 of both lists.
  NotifyPpi(ServicesOf(Private), &FvInfoNotification);
}
