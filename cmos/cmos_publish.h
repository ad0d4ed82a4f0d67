// The CMOS HOB that carries the CMOS services' tables, flags and checksum to later phases.
#pragma once

#include "pi/ppi/cmos_services.h"

namespace cmos {

// Creates the CMOS HOB from the record, points the record's tables at the HOB's copies (from
// then on memory-mode writes change the HOB's image, and the flags and checksum are kept in
// step there) and installs the CMOS-data signal PPI. Without HOB space, or with tables larger
// than the HOB's rooms, nothing changes.
void PublishCmosHob(CmosServices* Record);

}  // namespace cmos
