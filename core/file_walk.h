// The one walker over the files of a volume, and the file services built on it.
#pragma once

#include "pi/services.h"

// Scans the files of Volume from the first file (by name, or when *FileHandle is NULL) or
// from the file after *FileHandle, for a live file named Name, or else of FileType (0: any,
// SEARCH_PEIMS: PEIMs and combined PEIM/drivers; that search also stores the a priori file
// it passes in *Apriori, when Apriori is given). Reads nothing outside the volume's extent
// (its FvLength, when that lies below the end of the address space).
// Returns EFI_SUCCESS with the file in *FileHandle, or EFI_NOT_FOUND (*FileHandle untouched)
// at the end of the file list, at a corrupt header or a file that does not fit the volume.
EFI_STATUS WalkFiles(const EFI_FIRMWARE_VOLUME_HEADER* Volume, const EFI_GUID* Name, UINT8 FileType,
                     EFI_PEI_FILE_HANDLE* FileHandle, EFI_PEI_FILE_HANDLE* Apriori);

// The files of Volume that calls of WalkFiles (no name, FileType, Apriori) from the first
// file on would find one by one, at most Max of them, in Files, in one walk of the volume.
// Returns how many it stored.
UINT32 CollectFiles(const EFI_FIRMWARE_VOLUME_HEADER* Volume, UINT8 FileType, EFI_PEI_FILE_HANDLE* Files, UINT32 Max,
                    EFI_PEI_FILE_HANDLE* Apriori);

// FfsFindNextFile: the next live file of SearchType after *FileHandle (NULL: from the start).
// Returns EFI_SUCCESS, EFI_NOT_FOUND (handle unchanged), or EFI_INVALID_PARAMETER when
// VolumeHandle or FileHandle is NULL.
EFI_STATUS EFIAPI FfsFindNextFile(const EFI_PEI_SERVICES** PeiServices, EFI_FV_FILETYPE SearchType,
                                  EFI_PEI_FV_HANDLE VolumeHandle, EFI_PEI_FILE_HANDLE* FileHandle);

// FfsFindFileByName: the live file named FileName, searched from the first file.
// Returns EFI_SUCCESS, EFI_NOT_FOUND (*FileHandle set to NULL), or EFI_INVALID_PARAMETER
// when any argument is NULL.
EFI_STATUS EFIAPI FfsFindFileByName(const EFI_GUID* FileName, EFI_PEI_FV_HANDLE VolumeHandle,
                                    EFI_PEI_FILE_HANDLE* FileHandle);

// FfsGetFileInfo: name, type, attributes and data of a live file in a dispatch volume.
// Returns EFI_SUCCESS, or EFI_INVALID_PARAMETER when an argument is NULL, no dispatch volume
// holds the file, the file is not live, or its size does not fit its header and volume.
EFI_STATUS EFIAPI FfsGetFileInfo(EFI_PEI_FILE_HANDLE FileHandle, EFI_FV_FILE_INFO* FileInfo);

// The bytes of Volume that walks may read: its FvLength, or 0 when that would reach past the
// end of the address space. Such a header lies about its length, and offsets bounded by it
// would wrap to low memory, so the volume is taken to hold no files.
UINT64 VolumeExtent(const EFI_FIRMWARE_VOLUME_HEADER* Volume);

// The highest set bit of a file's State, read under the volume's erase polarity.
UINT8 FileStateBit(const EFI_FIRMWARE_VOLUME_HEADER* Volume, const UnalignedFfsFileHeader* File);
