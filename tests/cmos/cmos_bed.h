// A core with the CMOS/RTC model, PCI configuration (for the LPC bridge's RTC power bit) and
// the bootstrap-processor bit of MSR 0x1B; a record filled by InitCmosServices, not installed.
#pragma once

#include <gtest/gtest.h>

#include "cmos/cmos_record.h"
#include "tests/sim/cmos_rtc.h"
#include "tests/sim/pci_config.h"
#include "tests/support/core_fixture.h"

namespace cmostest {

class CmosBed : public coretest::CoreTest {
 protected:
  CmosBed();

  // The local record's flags: CMOS_INITIALIZED and these.
  void Flags(UINT32 flags) { rec.Flags = CMOS_INITIALIZED | flags; }
  // Sets or clears bit 2 of the LPC bridge's register 0xA4.
  void SetRtcPowerLost(bool lost);
  // Sets the bootstrap-processor bit of MSR 0x1B.
  void SetBootProcessor(bool bsp);
  // Takes every byte of the HOB list's free memory.
  void ExhaustMemory();
  // The installed record, or null.
  CmosServices* Installed();
  // The CMOS HOB in the HOB list, or null.
  CmosHob* FindCmosHob();
  // Lets later assertions look at the trace of what follows only.
  void ClearTrace() { sim::Machine::Get().trace.clear(); }

  sim::CmosRtc rtc;
  sim::PciConfig pci;
  CmosServices rec{};
};

// A distinct, recognisable value for register r.
inline uint8_t Pattern(unsigned r) { return (uint8_t)(0xA0 ^ r); }

}  // namespace cmostest
