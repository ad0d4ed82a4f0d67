// Byte routines. Word paths are taken only when both pointers share their alignment, so
// every word access is aligned; the may_alias type keeps the compiler from assuming that
// words and bytes never overlap.
#include "core/mem.h"

namespace {

typedef UINT32 __attribute__((may_alias)) Word;

bool SameAlignment(const VOID* A, const VOID* B) { return (((UINTN)A ^ (UINTN)B) & 3) == 0; }

void CopyForward(UINT8* d, const UINT8* s, UINTN n) {
  if (SameAlignment(d, s)) {
    for (; n != 0 && ((UINTN)d & 3) != 0; --n) *d++ = *s++;
    for (; n >= 4; n -= 4, d += 4, s += 4) *(Word*)d = *(const Word*)s;
  }
  while (n--) *d++ = *s++;
}

// From the last byte down, so a source below an overlapping destination is read before
// it is overwritten.
void CopyBackward(UINT8* d, const UINT8* s, UINTN n) {
  d += n;
  s += n;
  if (SameAlignment(d, s)) {
    for (; n != 0 && ((UINTN)d & 3) != 0; --n) *--d = *--s;
    for (; n >= 4; n -= 4) {
      d -= 4;
      s -= 4;
      *(Word*)d = *(const Word*)s;
    }
  }
  while (n--) *--d = *--s;
}

INT32 ByteDifference(UINT8 a, UINT8 b) { return (INT32)(INT8)a - (INT32)(INT8)b; }

}  // namespace

VOID EFIAPI CopyMem(VOID* Destination, VOID* Source, UINTN Length) {
  UINT8* d = static_cast<UINT8*>(Destination);
  const UINT8* s = static_cast<const UINT8*>(Source);
  // The source starts below the destination and reaches into it.
  if (s < d && (UINTN)(d - s) < Length) {
    CopyBackward(d, s, Length);
  } else {
    CopyForward(d, s, Length);
  }
}

VOID EFIAPI SetMem(VOID* Buffer, UINTN Size, UINT8 Value) {
  UINT8* d = static_cast<UINT8*>(Buffer);
  for (; Size != 0 && ((UINTN)d & 3) != 0; --Size) *d++ = Value;
  Word w = Value * 0x01010101u;
  for (; Size >= 4; Size -= 4, d += 4) *(Word*)d = w;
  while (Size--) *d++ = Value;
}

INT32 CompareBytes(const VOID* A, const VOID* B, UINTN Length) {
  const UINT8* a = static_cast<const UINT8*>(A);
  const UINT8* b = static_cast<const UINT8*>(B);
  if (SameAlignment(a, b)) {
    for (; Length != 0 && ((UINTN)a & 3) != 0; --Length, ++a, ++b) {
      if (*a != *b) return ByteDifference(*a, *b);
    }
    // Equal words are skipped whole; a differing word is finished byte by byte below.
    for (; Length >= 4 && *(const Word*)a == *(const Word*)b; Length -= 4, a += 4, b += 4) {
    }
  }
  for (; Length != 0; --Length, ++a, ++b) {
    if (*a != *b) return ByteDifference(*a, *b);
  }
  return 0;
}

BOOLEAN GuidEquals(const EFI_GUID* A, const EFI_GUID* B) { return CompareBytes(A, B, sizeof(EFI_GUID)) == 0; }

const EFI_GUID* FindGuidInList(const VOID* List, UINTN LengthBytes, const EFI_GUID* Guid) {
  const UINT8* entry = static_cast<const UINT8*>(List);
  for (UINTN i = 0; i < LengthBytes / sizeof(EFI_GUID); ++i, entry += sizeof(EFI_GUID)) {
    if (CompareBytes(entry, Guid, sizeof(EFI_GUID)) == 0) return reinterpret_cast<const EFI_GUID*>(entry);
  }
  return nullptr;
}

UINT32 AsciiLength(const CHAR8* String) {
  UINT32 n = 0;
  while (String[n] != 0) ++n;
  return n;
}

UINT32 WideLength(const CHAR16* String) {
  UINT32 n = 0;
  while (String[n] != 0) ++n;
  return n;
}

UINTN PassThrough(UINTN Value) { return Value; }

EFI_STATUS PoolAllocate(const EFI_PEI_SERVICES** PeiServices, UINTN Size, VOID** Buffer) {
  return (*PeiServices)->AllocatePool(PeiServices, Size, Buffer);
}
