// The DXE side of measured boot: what a DXE core does with PEI's measurements. It replays
// the event log PEI left in its HOBs, reads every active bank's PCRs 0-7 through the TPM
// (TPM2_PCR_Read, 64-bit over the same FIFO transport), prints each event decoded and checks
// that the replay gives every PCR read. It publishes the raw log as a DXE does, here on the
// board's event-log port (build/qemu/eventlog.bin).
#pragma once

#include "pi/base.h"

namespace dxe {

// False only when the TPM was measured into and a PCR differs from the replayed log, or the
// log cannot be read.
bool CheckMeasuredBoot(const VOID* HobList);

// The boot summary's line for measuring, from the TPM status HOB: "board: phase measured
// boot: N instructions (within the phases above), B bytes hashed in H instructions, X
// instructions/byte; TPM waits W instructions (within the phases above, apart from
// measuring)".
void PrintMeasurementCost(const VOID* HobList);
// The instructions spent measuring (hashing, extending and logging) less the waits on the
// TPM among them, 0 without a TPM status HOB.
UINT64 MeasuringInstructions(const VOID* HobList);
// The instructions PEI spent waiting on the TPM (polls while it works, for its locality,
// for command-ready), measuring's waits included; 0 without a TPM status HOB.
UINT64 TpmWaitInstructions(const VOID* HobList);

// Before a suspend to RAM, as an OS does: TPM2_Shutdown(STATE), so that PEI's Startup(STATE)
// on the wake finds the PCRs kept. Prints the outcome; without a TPM it does nothing.
void SaveTpmStateForSuspend();

}  // namespace dxe
