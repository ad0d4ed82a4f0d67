// The PeiServices pointer kept in the 4 bytes below the IDT, for code that is handed none.
#pragma once

#include "pi/services.h"

void WriteServicesAnchor(const EFI_PEI_SERVICES** PeiServices);
const EFI_PEI_SERVICES** ReadServicesAnchor();
