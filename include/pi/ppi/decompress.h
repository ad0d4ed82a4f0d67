// EFI_PEI_DECOMPRESS_PPI.
#pragma once

#include "pi/section.h"
#include "pi/status.h"

// Lets a caller expand a compression section through one call, which takes the section with its
// header and returns the output buffer and size.
struct EFI_PEI_DECOMPRESS_PPI;
typedef EFI_STATUS(EFIAPI* EFI_PEI_DECOMPRESS_DECOMPRESS)(const EFI_PEI_DECOMPRESS_PPI* This,
                                                         const EFI_COMPRESSION_SECTION* InputSection,
                                                         VOID** OutputBuffer, UINTN* OutputSize);
struct EFI_PEI_DECOMPRESS_PPI {
  EFI_PEI_DECOMPRESS_DECOMPRESS Decompress;
};
