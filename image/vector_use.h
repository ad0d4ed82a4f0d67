// The SSE registers for one routine's duration. Firmware code is built without them; a
// routine that moves or compares many bytes may still use them through inline assembly,
// between these two calls, and clears the registers it used before it returns.
#pragma once

#include "pi/base.h"

// TRUE when the processor offers SSE2 and the FPU is neither emulated nor switched away
// (CR0.EM, CR0.TS): CR4.OSFXSR is then raised, and *SavedCr4 holds the CR4 to put back
// with EndVectorUse. FALSE: nothing has changed.
BOOLEAN BeginVectorUse(UINT32* SavedCr4);
void EndVectorUse(UINT32 SavedCr4);
