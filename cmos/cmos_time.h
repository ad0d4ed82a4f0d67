// The RTC's date and time, kept in BCD in registers 0x00-0x09 and the century in 0x32.
#pragma once

#include "pi/ppi/cmos_services.h"

namespace cmos {

// GetTime: Year, Month, Day, Hour, Minute and Second from the RTC (BCD, 24-hour, as register B
// is left by reset); Nanosecond 0; TimeZone and Daylight untouched.
//   EFI_SUCCESS; EFI_INVALID_PARAMETER (a null pointer); EFI_DEVICE_ERROR (the RTC stayed in an
//   update; *Time is then incomplete).
EFI_STATUS EFIAPI GetTime(CmosServices* This, EFI_TIME* Time);
// SetTime: halts updates (register B bit 7), writes every field in BCD, resumes updates. The
// fields are not range-tested. EFI_SUCCESS; EFI_INVALID_PARAMETER (a null pointer).
EFI_STATUS EFIAPI SetTime(CmosServices* This, const EFI_TIME* Time);

}  // namespace cmos
