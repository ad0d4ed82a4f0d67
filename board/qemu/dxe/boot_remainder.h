// The part of the boot that is neither decompression, image load, copies, measuring,
// signature checks nor waiting on the TPM: what the boot costs beyond its real work, for the
// boot summary. Copies are the other images' sections put in place (the core's own reload
// and the PEIMs loaded into memory) and the HOB list's move into permanent memory. The TPM
// waits are the device's time (its polls while it works), which varies with the host.
#pragma once

#include "pi/base.h"

namespace dxe {

// "board: outside decompression, image load, copies, measuring, verification and TPM waits:
// X instructions (N from reset to the DXE entry, less D decompression, L image load, C
// copies, M measuring, V verification, W TPM waits)", from the phase stamps and the TPM
// status and verifier state HOBs of HobList; a part the boot did not have counts 0.
void PrintBootRemainder(UINT64 Instructions, const VOID* HobList);

}  // namespace dxe
