// The volume lists: the dispatch volumes and the volumes FfsFindNextVolume reports.
#pragma once

#include "core/private_data.h"
#include "pi/services.h"

// FfsFindNextVolume: the Instance-th volume in order of arrival.
// Returns EFI_SUCCESS, EFI_INVALID_PARAMETER when VolumeHandle is NULL, EFI_NOT_FOUND when
// fewer volumes are known.
EFI_STATUS EFIAPI FfsFindNextVolume(const EFI_PEI_SERVICES** PeiServices, UINTN Instance,
                                    EFI_PEI_FV_HANDLE* VolumeHandle);

// FfsGetVolumeInfo: attributes, format, name (from the extended header, when there is one;
// otherwise the caller's FvName stays as it was), start and length of a volume.
// Returns EFI_SUCCESS, or EFI_INVALID_PARAMETER when either argument is NULL.
EFI_STATUS EFIAPI FfsGetVolumeInfo(EFI_PEI_FV_HANDLE VolumeHandle, EFI_FV_INFO* VolumeInfo);

// The first dispatch volume that contains Address (strictly above its start, below the end
// of its extent, all 64 bits of FvLength counted), with that extent in *Extent when asked.
bool VolumeContaining(CorePrivateData* Private, UINTN Address, const EFI_FIRMWARE_VOLUME_HEADER** Volume,
                      UINT64* Extent = nullptr);

// Callback on every FV-info PPI: an FFS2 volume joins both lists once, a volume of another
// format joins the known list on every announcement. A volume that finds a list full is
// left out of it, and so is an FFS2 volume whose header does not fit the announced
// FvInfoSize, claims a longer FvLength, or would reach past the end of the address space.
// Returns EFI_SUCCESS, EFI_OUT_OF_RESOURCES when the volume was left out of a full list, or
// EFI_VOLUME_CORRUPTED when it was left out for its length.
EFI_STATUS EFIAPI OnFvInfoPpi(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_NOTIFY_DESCRIPTOR* NotifyDescriptor,
                              VOID* Ppi);

// First entry: the boot firmware volume opens both lists, and FV-info PPIs are listened for.
void RegisterBootFirmwareVolume(CorePrivateData* Private, const EFI_FIRMWARE_VOLUME_HEADER* BootVolume);
