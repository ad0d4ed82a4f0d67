// The recovery module's record of a loaded recovery capsule.
#pragma once

#include "pi/recovery_capsule.h"
#include "pi/services.h"

// True when the first RecoveryCapsuleHob of the list names a capsule (a non-zero address
// and a zero byte after it); *Address then holds it, when Address is given.
BOOLEAN CapsuleLoaded(const EFI_PEI_SERVICES** PeiServices, UINT64* Address);
