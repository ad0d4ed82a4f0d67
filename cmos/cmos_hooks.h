// What the platform tells the CMOS services at each boot.
#pragma once

#include "pi/services.h"

typedef BOOLEAN (*CmosPlatformHook)(const EFI_PEI_SERVICES** PeiServices);

struct CmosPlatformHookTable {
  CmosPlatformHook IsFirstBoot;             // "MonotonicCounter" cannot be read
  CmosPlatformHook IsBootProcessor;         // bit 8 of MSR 0x1B (the local APIC base)
  CmosPlatformHook AllowFirstBootDefaults;  // always
  CmosPlatformHook IsBatteryGood;           // bit 7 of RTC register D
};

namespace cmos {

extern const CmosPlatformHookTable CmosPlatformHooks;

// Bit 2 of the LPC bridge's (00:1F.0) configuration byte 0xA4 is clear: the chipset saw no
// loss of RTC power.
BOOLEAN IsRtcPowerGood(const EFI_PEI_SERVICES** PeiServices);

}  // namespace cmos
