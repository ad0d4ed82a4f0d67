// The name a file carries in its user-interface section, for the board's log.
#pragma once

#include "board/qemu/core/debug_console.h"
#include "pi/services.h"

namespace board {

// Writes the file's name (ASCII characters only, at most 32); false, writing nothing, for a
// file without one.
bool WriteUiName(TextWriter Out, const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE File);

}  // namespace board
