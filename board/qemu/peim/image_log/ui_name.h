// The name a file carries in its user-interface section, for the board's log.
#pragma once

#include "pi/services.h"

namespace board {

// Prints the file's name (ASCII characters only, at most 32), or "a file without a name".
void PrintUiName(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE File);

}  // namespace board
