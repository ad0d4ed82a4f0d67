// Fundamental PI/UEFI data types, spelled as published.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint8_t UINT8;
typedef uint16_t UINT16;
typedef uint32_t UINT32;
// 8-byte aligned everywhere, so -m32 host builds lay records out like the PE target does.
typedef uint64_t UINT64 __attribute__((aligned(8)));
typedef int8_t INT8;
typedef int16_t INT16;
typedef int32_t INT32;
typedef int64_t INT64 __attribute__((aligned(8)));
typedef uintptr_t UINTN;
typedef intptr_t INTN;
typedef UINT8 BOOLEAN;
typedef char CHAR8;
typedef char16_t CHAR16;
typedef void VOID;

typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT32 EFI_BOOT_MODE;

#define TRUE ((BOOLEAN)1)
#define FALSE ((BOOLEAN)0)

#if defined(__x86_64__)
#define EFIAPI __attribute__((ms_abi))
#else
#define EFIAPI
#endif

static_assert(sizeof(UINT64) == 8 && alignof(UINT64) == 8, "UINT64 must be 8-byte aligned");
