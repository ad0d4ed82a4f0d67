// EFI_DXE_IPL_PPI.
#pragma once

#include "pi/services.h"

// Carries the one call that takes the finished HOB list and moves on to DXE.
struct EFI_DXE_IPL_PPI;
typedef EFI_STATUS(EFIAPI* EFI_DXE_IPL_ENTRY)(const EFI_DXE_IPL_PPI* This, EFI_PEI_SERVICES** PeiServices,
                                             VOID* HobList);
struct EFI_DXE_IPL_PPI {
  EFI_DXE_IPL_ENTRY Entry;
};
