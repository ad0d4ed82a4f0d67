// Names the board prints beside the numbers the core reports: the PPIs this board's PEIMs
// depend on (EFI_STATUS names: status_names.h). Text tables live here, on the board's side, so
// that the core carries only the numbers.
#pragma once

#include "pi/guid.h"

namespace board {

// The PPI's identifier as the sources and the layouts write it ("gEfiPeiStallPpiGuid"), or
// null for one the board does not know.
const char* PpiName(const EFI_GUID& Guid);

}  // namespace board
