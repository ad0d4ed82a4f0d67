// The name a file carries in its user-interface section, for the board's log.
#pragma once

#include "pi/services.h"

namespace board {

// The UCS-2 characters of the file's name section (at most kMaxUiNameChars, ui_section.h)
// and their count, or null for a file without one or a handle the core does not know.
const UINT8* FindFileName(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE File, UINT32* Chars);

}  // namespace board
