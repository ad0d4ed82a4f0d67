// The flag word of the record and what follows a change of it: the sticky bits in register
// 0x46, the copy in the CMOS HOB and the diagnostic bits in register 0x0E.
#pragma once

#include "pi/ppi/cmos_services.h"

namespace cmos {

// SetFlags: sets Mask; with CMOS_BATTERY_GOOD, each of CMOS_RTC_POWER_LOST, CMOS_CHECKSUM_BAD,
// CMOS_DEFAULTS_LOADED and CMOS_FIRST_BOOT in Mask also sets its sticky bit; register 0x0E gains
// bit 6 for CMOS_CHECKSUM_BAD and bit 7 for CMOS_RTC_POWER_LOST.
VOID EFIAPI SetFlags(CmosServices* This, UINT32 Mask);
// ClearFlags: clears Mask; sticky bits stay, and so do bits 6 and 7 of register 0x0E (the
// register is not touched): a condition this boot found stays on record there once it is
// mended (defaults loaded). The record's creation clears them instead (ClearDiagnosticBit) when its checksum
// and RTC power tests do not find their condition, so the byte tells what this boot found.
VOID EFIAPI ClearFlags(CmosServices* This, UINT32 Mask);
// Clears the bits of register 0x0E that mirror the flags of Flag (CMOS_CHECKSUM_BAD,
// CMOS_RTC_POWER_LOST), in one read-modify-write.
void ClearDiagnosticBit(CmosServices* This, UINT32 Flag);
// TestAllFlags: every bit of Mask is set. TestAnyFlag: some bit of Mask is set.
BOOLEAN EFIAPI TestAllFlags(CmosServices* This, UINT32 Mask);
BOOLEAN EFIAPI TestAnyFlag(CmosServices* This, UINT32 Mask);
// Validate: This, or null when This is null or CMOS_INITIALIZED is clear.
CmosServices* EFIAPI Validate(CmosServices* This);

}  // namespace cmos
