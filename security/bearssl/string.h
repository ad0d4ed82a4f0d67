// What BearSSL asks of a C library, for the firmware builds: the four block routines. They
// are defined beside this header (mem_*.cpp, one per archive member, so an image that already
// links its own memcpy and memset takes only what it lacks) over the core's string routines.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* memcpy(void* Dest, const void* Src, size_t Count);
void* memset(void* Dest, int Value, size_t Count);
void* memmove(void* Dest, const void* Src, size_t Count);
int memcmp(const void* A, const void* B, size_t Count);

#ifdef __cplusplus
}
#endif
