// The cost of verified boot, from the verifier's state HOB: part of the boot summary.
#pragma once

#include "pi/base.h"

// "board: verification: N signatures over B bytes: hashing H instructions (h per byte),
// RSA R (r per signature), key checks K"; nothing when the list holds no verifier state.
void PrintVerificationCost(const VOID* HobList);
// The instructions of the signature checks: key checks, hashing and RSA; 0 without verifier
// state.
UINT64 VerificationInstructions(const VOID* HobList);
