// Loading the DXE core out of one firmware volume.
#pragma once

#include "pi/services.h"

struct DxeCoreImage {
  EFI_PEI_FILE_HANDLE File;
  UINT64 ImageAddress;
  UINT64 ImageSize;
  UINT64 EntryPoint;
};

// Tries each DXE-core file of Volume in turn through the Load File PPI and keeps the first
// that loads. Returns EFI_SUCCESS with *Core filled; otherwise FfsFindNextFile's failure once
// no DXE-core file is left (Core->File is then NULL).
EFI_STATUS LoadDxeCoreFromVolume(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FV_HANDLE Volume,
                                 DxeCoreImage* Core);
