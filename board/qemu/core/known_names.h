// Names the board prints beside the numbers the core reports: the PPIs this board's PEIMs
// depend on and the EFI_STATUS values. Text tables live here, on the board's side, so that the
// core carries only the numbers.
#pragma once

#include "pi/guid.h"
#include "pi/status.h"

namespace board {

// The PPI's identifier as the sources and the layouts write it ("gEfiPeiStallPpiGuid"), or
// null for one the board does not know.
const char* PpiName(const EFI_GUID& Guid);

// "EFI_NOT_FOUND" for 0x8000000E; null for a value without a name.
const char* EfiStatusName(EFI_STATUS Status);

}  // namespace board
