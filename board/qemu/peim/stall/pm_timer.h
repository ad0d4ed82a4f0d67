// The ACPI power-management timer of the ICH9 LPC bridge: a 24-bit counter at 3.579545 MHz.
//
// The platform keeps the power-management block at I/O 0x400, and QEMU's debug console at
// 0x402 lies inside that block: while the bridge decodes the block, the board's log goes
// nowhere. So decoding (LPC register 0x44 bit 7) is turned on only for the duration of one
// wait and put back as it was.
#pragma once

#include "pi/base.h"

namespace board {

constexpr UINT16 kPmBase = 0x400;  // where the platform keeps the power-management block
constexpr UINT32 kPmTimerHz = 3579545;

// The block's I/O base (LPC 00:1F.0 register 0x40), programmed to kPmBase when still unset.
UINT16 PmBlockBase();

// Turns decoding of the block on; returns the ACPI control register as it was.
UINT32 EnablePmDecode();
void RestorePmDecode(UINT32 SavedControl);

// Timer ticks in Microseconds, rounded up, without overflow for any 32-bit count.
UINT64 MicrosecondsToTicks(UINT32 Microseconds);

// Busy-waits for at least Ticks whole timer ticks, following the 24-bit counter across its
// wrap. Decoding must be on.
void WaitTicks(UINT16 PmBase, UINT64 Ticks);

}  // namespace board
