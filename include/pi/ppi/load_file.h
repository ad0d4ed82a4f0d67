// EFI_PEI_LOAD_FILE_PPI.
#pragma once

#include "pi/ppi.h"

// Turns a firmware file handle into a loaded image with one call, which reports the image's
// address, size, entry point and authentication state.
struct EFI_PEI_LOAD_FILE_PPI;
typedef EFI_STATUS(EFIAPI* EFI_PEI_LOAD_FILE)(const EFI_PEI_LOAD_FILE_PPI* This, EFI_PEI_FILE_HANDLE FileHandle,
                                             EFI_PHYSICAL_ADDRESS* ImageAddress, UINT64* ImageSize,
                                             EFI_PHYSICAL_ADDRESS* EntryPoint, UINT32* AuthenticationState);
struct EFI_PEI_LOAD_FILE_PPI {
  EFI_PEI_LOAD_FILE LoadFile;
};
