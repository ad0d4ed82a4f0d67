// 64-bit shifts built from 32-bit halves, for a processor without 64-bit registers.
#pragma once

#include "pi/base.h"

// Logical right shift; a count of 64 or more gives 0.
UINT64 ShiftRight64(UINT64 Value, UINT8 Count);
// Left shift; a count of 64 or more gives 0.
UINT64 ShiftLeft64(UINT64 Value, UINT8 Count);
