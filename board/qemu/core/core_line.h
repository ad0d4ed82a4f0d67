// The text of the core's debug reports with names beside the numbers: the core marks where a
// file, a PPI or a status ends in its line (core/debug_report.h), and the board writes the
// file's user-interface name, the PPI's and the status's names there.
#pragma once

#include "board/qemu/core/debug_console.h"
#include "pi/services.h"
#include "pi/status_code.h"

namespace board {

// Writes Text, the string of the report whose data is Data, with the names of its marks:
// "loading file 6F1C3E52-... (ImageLog)", "not loaded: 0x8000000E (EFI_NOT_FOUND)". Text
// without marks (another module's string data) is written as it is.
void WriteCoreLine(TextWriter Out, const EFI_PEI_SERVICES** PeiServices, const char* Text,
                   const EFI_STATUS_CODE_DATA* Data);

}  // namespace board
