// EFI_PEI_STALL_PPI.
#pragma once

#include "pi/services.h"

// Offers a delay in microseconds, and states how fine that delay can be.
struct EFI_PEI_STALL_PPI;
typedef EFI_STATUS(EFIAPI* EFI_PEI_STALL)(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_STALL_PPI* This,
                                         UINTN Microseconds);
struct EFI_PEI_STALL_PPI {
  UINTN Resolution;
  EFI_PEI_STALL Stall;
};
