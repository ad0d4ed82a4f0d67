// The ACPI power-management timer of the ICH9 LPC bridge: a 24-bit counter at 3.579545 MHz.
// SEC opens the power-management block at BOARD_PM_BASE for the whole boot. The Stall PEIM
// reaches the bridge through the PCI configuration PPI and the timer through the CPU I/O PPI.
#pragma once

#include "pi/services.h"

namespace board {

constexpr UINT32 kPmTimerHz = 3579545;

// The block's I/O base as the LPC bridge decodes it (00:1F.0 register 0x40), read through
// the PCI configuration PPI of the services table; 0 when there is none.
UINT16 PmBlockBase(const EFI_PEI_SERVICES** PeiServices);

// Timer ticks in Microseconds, rounded up, without overflow for any 32-bit count.
UINT64 MicrosecondsToTicks(UINT32 Microseconds);

// Busy-waits for at least Ticks whole timer ticks, following the 24-bit counter across its
// wrap, reading it through the CPU I/O PPI of the services table (no wait without one).
void WaitTicks(const EFI_PEI_SERVICES** PeiServices, UINT16 PmBase, UINT64 Ticks);

}  // namespace board
