// The ACPI power-management timer of the ICH9 LPC bridge: a 24-bit counter at 3.579545 MHz.
// SEC opens the power-management block at BOARD_PM_BASE for the whole boot.
#pragma once

#include "pi/base.h"

namespace board {

constexpr UINT32 kPmTimerHz = 3579545;

// The block's I/O base as the LPC bridge decodes it (00:1F.0 register 0x40).
UINT16 PmBlockBase();

// Timer ticks in Microseconds, rounded up, without overflow for any 32-bit count.
UINT64 MicrosecondsToTicks(UINT32 Microseconds);

// Busy-waits for at least Ticks whole timer ticks, following the 24-bit counter across its
// wrap.
void WaitTicks(UINT16 PmBase, UINT64 Ticks);

}  // namespace board
