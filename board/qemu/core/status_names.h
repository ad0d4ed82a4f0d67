// EFI_STATUS values by name, for the board PEIMs' own log lines. The core's listener reads the
// same names from the meanings file (status_meaning.h).
#pragma once

#include "board/qemu/core/debug_console.h"
#include "pi/status.h"

namespace board {

// "EFI_NOT_FOUND" for 0x8000000E; null for a value without a name.
const char* EfiStatusName(EFI_STATUS Status);

// "0x8000000E (EFI_NOT_FOUND)"; the hex value alone for one without a name.
void WriteStatus(TextWriter Out, EFI_STATUS Status);

}  // namespace board
