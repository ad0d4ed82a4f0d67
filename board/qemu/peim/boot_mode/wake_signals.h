// The signs of a wake from S3 on q35: WAK_STS in PM1 status and the CMOS shutdown status,
// read through the CPU I/O PPI (the power-management block is decoded from SEC on).
#pragma once

#include "board/qemu/peim/boot_mode/boot_choice.h"
#include "pi/services.h"

namespace board {

WakeSignals ReadWakeSignals(const EFI_PEI_SERVICES** PeiServices);

// Clears what Signals found set (WAK_STS by writing it back, CMOS 0x0F to 0), so that a later
// reset in the same power cycle is not taken for another wake.
void ClearWakeSignals(const EFI_PEI_SERVICES** PeiServices, const WakeSignals& Signals);

}  // namespace board
