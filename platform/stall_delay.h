// Delays through the platform's Stall PPI.
#pragma once

#include "pi/services.h"

namespace status_code {

// Waits Microseconds through the Stall PPI, looked up on every call so that a Stall PPI
// installed after the status-code PPI is used as soon as it exists. Without one, returns at once.
void StallMicroseconds(const EFI_PEI_SERVICES** PeiServices, UINT32 Microseconds);

}  // namespace status_code
