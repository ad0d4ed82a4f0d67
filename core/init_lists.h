// The built-in routines run before and after permanent memory, null-terminated.
#pragma once

#include "pi/ppi.h"

extern const EFI_PEIM_ENTRY_POINT2 PreMemoryInitList[];
extern const EFI_PEIM_ENTRY_POINT2 PostMemoryInitList[];
