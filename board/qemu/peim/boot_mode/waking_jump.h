// The last step of an S3 resume: into the resumed system's waking vector.
#pragma once

#include "pi/base.h"

extern "C" {

// Jumps to Vector in the processor's present state (32-bit flat protected mode, paging off)
// with interrupts off. Never returns.
[[noreturn]] void JumpToWakingVector(UINT32 Vector);

}  // extern "C"
