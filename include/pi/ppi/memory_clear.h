// The platform PPI through which the memory-overwrite request reaches the module that clears
// memory. Only the two offsets used here are fixed: a 32-bit pointer to a parameter record at
// byte 9 of the interface (unaligned), and the clear-memory flag at byte 0x6C of that record.
#pragma once

#include "pi/guid.h"

PI_GUID(gPlatformMemoryClearPpiGuid, 0x573EAF99, 0xF445, 0x46B5, 0xA5, 0xD5, 0xBC, 0x4A, 0x93, 0x35, 0x98, 0xF3);

#define MEMORY_CLEAR_RECORD_POINTER_OFFSET 9
#define MEMORY_CLEAR_FLAG_OFFSET 0x6C
