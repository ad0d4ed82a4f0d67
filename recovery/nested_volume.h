// Volumes nested in a volume of the layout table, published for DXE.
#pragma once

#include "pi/flash_layout.h"
#include "pi/section.h"
#include "pi/services.h"

// The data of the first section of SectionType in FileHandle, found by FfsFindSectionData
// or else in the file's first compression section, which is expanded into new
// boot-services-code pages when it is compressed (the free memory above the HOB list is
// borrowed as the decoder's work area). *DataLength, when given, receives the bytes of data
// the section holds.
//   EFI_SUCCESS
//   EFI_INVALID_PARAMETER  SectionData is null
//   EFI_UNSUPPORTED        an unknown compression type
//   EFI_OUT_OF_RESOURCES   the free memory is smaller than the work area
//   EFI_NOT_FOUND          no such section, or a section stream that does not add up
//   other                  the failure of FfsFindSectionData, the decoder or AllocatePages
EFI_STATUS FindSectionDecompressing(const EFI_PEI_SERVICES** PeiServices, EFI_SECTION_TYPE SectionType,
                                    EFI_PEI_FILE_HANDLE FileHandle, VOID** SectionData, UINT32* DataLength = nullptr);

// Publishes the volume image of the first FIRMWARE_VOLUME_IMAGE file of the volume of Entry
// (a copy): its FV2 HOB, naming the file, and its FV-info PPI, naming the outer volume and
// the file as its parents. No FV HOB is made for it.
//   EFI_SUCCESS
//   EFI_VOLUME_CORRUPTED  the outer or the nested header fails its check, or the nested
//                         volume does not fit its section
//   other                 the failure of the file or section search, CreateHob or
//                         InstallFvInfoPpi
EFI_STATUS PublishNestedVolume(const EFI_PEI_SERVICES** PeiServices, const FlashLayoutEntry* Entry);
