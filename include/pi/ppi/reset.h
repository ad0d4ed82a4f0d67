// EFI_PEI_RESET_PPI.
#pragma once

#include "pi/services.h"

// Offers a reset function with the services table's own ResetSystem signature.
struct EFI_PEI_RESET_PPI {
  EFI_PEI_RESET_SYSTEM ResetSystem;
};
