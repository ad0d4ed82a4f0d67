// The text of the core's debug reports with names beside the numbers: the core marks where a
// file, a PPI or a status ends in its line (core/debug_report.h), and the board puts the
// file's user-interface name, the PPI's and the status's names there.
#pragma once

#include "pi/services.h"
#include "pi/status_code.h"

namespace board {

// The core line that Data carries, with its names, put at At: "loading file 6F1C3E52-...
// (ImageLog)", "not loaded: 0x8000000E (EFI_NOT_FOUND)". Returns the end, or null (nothing
// put) for data of another shape (another module's string data). The names are looked up as
// the line goes; none of the lookups makes a report.
char* PutCoreLine(char* At, const EFI_PEI_SERVICES** PeiServices, const EFI_STATUS_CODE_DATA* Data);

}  // namespace board
