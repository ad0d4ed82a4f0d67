// Suspend and resume in the DXE stand-in, when the boot script asks for it (fw_cfg files
// "opt/board/s3-cycles", a count, and "opt/board/s3-damage"): the stand-in writes a pattern
// over 4 MiB of the memory PEI handed it and a wake record, suspends the machine to RAM, and
// after each wake checks both; the last wake ends the run.
#pragma once

#include "pi/base.h"

namespace dxe {

// Returns at once when no suspend was asked for, or when the HOB list says this boot follows
// a wake the board could not resume (printed); otherwise suspends and never returns.
void SuspendWhenAsked(const VOID* HobList);

}  // namespace dxe

// The 64-bit side of the waking vector, called by s3_wake_stub.cpp with the time stamp taken
// at the waking vector.
extern "C" [[noreturn]] void DxeResumeMain(UINT64 WakeStamp);
