// A downward search for one dword value over a large range, such as a recovery image.
#pragma once

#include "pi/base.h"

// The first of the Count dwords at Last, Last - 4, Last - 8, ... (going down) that equals
// Value, or null; it reads only those Count dwords. Where the processor offers SSE2 (and the
// FPU is neither emulated nor switched away) the search runs VectorFindDwordDown with
// CR4.OSFXSR raised for the call only; elsewhere it is one repeated scan.
const UINT8* FindDwordDown(const UINT8* Last, UINTN Count, UINT32 Value);

// The same search, 256 bytes at a time compared in SSE registers (which it clears before
// it returns), for a caller that has made SSE usable. The 256-byte round that holds the
// value, and what lies below the last round, go through one repeated scan.
const UINT8* VectorFindDwordDown(const UINT8* Last, UINTN Count, UINT32 Value);
