// A downward search for one dword value over a large range, such as a recovery image.
#pragma once

#include "pi/base.h"

// The first of the Count dwords at Last, Last - 4, Last - 8, ... (going down) that equals
// Value, or null; it reads only those Count dwords. Where the processor offers SSE2 (and the
// FPU is neither emulated nor switched away) the search runs VectorFindDwordDown with
// CR4.OSFXSR raised for the call only; elsewhere it is one repeated scan.
const UINT8* FindDwordDown(const UINT8* Last, UINTN Count, UINT32 Value);

// The same search for a caller that has made SSE usable: from the top, 256-byte rounds are
// compared in SSE registers (cleared before it returns) until one holds the value; one
// repeated scan then goes on from that round's top, and stops inside it, or covers the
// dwords below the last round when none held it.
const UINT8* VectorFindDwordDown(const UINT8* Last, UINTN Count, UINT32 Value);
