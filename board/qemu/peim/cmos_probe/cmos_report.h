// What the CMOS probes print: the record's flags and their copy in the CMOS HOB, GetStatus,
// the sticky bits, the record address kept in CMOS, the RTC time, and what the chipset does
// with the upper CMOS bank.
#pragma once

#include "pi/ppi/cmos_services.h"

namespace board {

// The CmosServices PPI, or null (after printing why).
CmosServices* FindCmosServices(const EFI_PEI_SERVICES** PeiServices);
// Prints the report lines, each starting with Name.
void PrintCmosReport(const EFI_PEI_SERVICES** PeiServices, const char* Name, CmosServices* Cmos);

}  // namespace board
