// The flag word of the record and what follows a change of it: the sticky bits in register
// 0x46, the copy in the CMOS HOB and the diagnostic bits in register 0x0E.
#pragma once

#include "pi/ppi/cmos_services.h"

namespace cmos {

// SetFlags: sets Mask; with CMOS_BATTERY_GOOD, each of CMOS_RTC_POWER_LOST, CMOS_CHECKSUM_BAD,
// CMOS_DEFAULTS_LOADED and CMOS_FIRST_BOOT in Mask also sets its sticky bit; register 0x0E gains
// bit 6 for CMOS_CHECKSUM_BAD and bit 7 for CMOS_RTC_POWER_LOST.
VOID EFIAPI SetFlags(CmosServices* This, UINT32 Mask);
// ClearFlags: clears Mask; sticky bits stay. Bit 6 or 7 of register 0x0E is cleared only when
// its flag was already clear: a condition found earlier in this boot stays on record there
// even once it is mended (defaults loaded), while a boot that finds CMOS sound clears what an
// earlier boot left.
VOID EFIAPI ClearFlags(CmosServices* This, UINT32 Mask);
// TestAllFlags: every bit of Mask is set. TestAnyFlag: some bit of Mask is set.
BOOLEAN EFIAPI TestAllFlags(CmosServices* This, UINT32 Mask);
BOOLEAN EFIAPI TestAnyFlag(CmosServices* This, UINT32 Mask);
// Validate: This, or null when This is null or CMOS_INITIALIZED is clear.
CmosServices* EFIAPI Validate(CmosServices* This);

}  // namespace cmos
