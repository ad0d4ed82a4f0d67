// Byte copy, fill and compare, GUID compare and search, string lengths.
#pragma once

#include "pi/services.h"

// Copies Length bytes; overlapping ranges are safe (see mem.cpp). PEI service slot 15.
VOID EFIAPI CopyMem(VOID* Destination, VOID* Source, UINTN Length);
// Fills Size bytes with Value. PEI service slot 16.
VOID EFIAPI SetMem(VOID* Buffer, UINTN Size, UINT8 Value);

inline void FillBytes(VOID* Buffer, UINT8 Value, UINTN Length) { SetMem(Buffer, Length, Value); }
inline void ClearBytes(VOID* Buffer, UINTN Length) { SetMem(Buffer, Length, 0); }

// 0 when equal; otherwise the first differing byte of A minus that of B, both signed 8-bit.
INT32 CompareBytes(const VOID* A, const VOID* B, UINTN Length);
// Compares bytes, so either GUID may lie at any address (file names, a priori entries).
BOOLEAN GuidEquals(const EFI_GUID* A, const EFI_GUID* B);
// The first four bytes of a GUID, read at any address: searches compare them inline and
// call GuidEquals only where they match, which rules out nearly every other GUID.
inline UINT32 GuidHead(const EFI_GUID* Guid) {
  UINT32 head;
  __builtin_memcpy(&head, Guid, sizeof head);
  return head;
}
// The first 16-byte entry of List equal to Guid; LengthBytes / 16 entries are examined.
const EFI_GUID* FindGuidInList(const VOID* List, UINTN LengthBytes, const EFI_GUID* Guid);

UINT32 AsciiLength(const CHAR8* String);
UINT32 WideLength(const CHAR16* String);
UINTN PassThrough(UINTN Value);

// AllocatePool through the services table, for code that holds only PeiServices.
EFI_STATUS PoolAllocate(const EFI_PEI_SERVICES** PeiServices, UINTN Size, VOID** Buffer);
