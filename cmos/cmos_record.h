// Creating the CmosServices record and reading the platform's state into its flags.
#pragma once

#include "pi/ppi/cmos_services.h"

namespace cmos {

// Fills the whole record: the GUID, the services handle, every operation, the register range,
// this platform's tables and the PPI descriptor, every other byte 0; ends with CMOS_INITIALIZED.
void InitCmosServices(const EFI_PEI_SERVICES** PeiServices, CmosServices* Record);

// The installed record (now flagged CMOS_FOUND_INSTALLED), or a new one in pool whose flags
// hold what the platform hooks, the checksum and the chipset's RTC power status say; null
// when there is no pool for it.
CmosServices* LocateOrCreateCmosServices(const EFI_PEI_SERVICES** PeiServices);

}  // namespace cmos
