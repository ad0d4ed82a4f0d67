// Byte routines, on the processor's string instructions (core/string_ops.h).
#include "core/mem.h"

#include "core/string_ops.h"

namespace {

INT32 ByteDifference(UINT8 a, UINT8 b) { return (INT32)(INT8)a - (INT32)(INT8)b; }

}  // namespace

VOID EFIAPI CopyMem(VOID* Destination, VOID* Source, UINTN Length) {
  UINT8* d = static_cast<UINT8*>(Destination);
  const UINT8* s = static_cast<const UINT8*>(Source);
  // The source starts below the destination and reaches into it: copied from the top
  // down, each byte is read before it is overwritten.
  if (s < d && (UINTN)(d - s) < Length) {
    StringCopyDown(d, s, Length);
  } else {
    StringCopyUp(d, s, Length);
  }
}

VOID EFIAPI SetMem(VOID* Buffer, UINTN Size, UINT8 Value) { StringFill(static_cast<UINT8*>(Buffer), Value, Size); }

INT32 CompareBytes(const VOID* A, const VOID* B, UINTN Length) {
  const UINT8* a = static_cast<const UINT8*>(A);
  const UINT8* b = static_cast<const UINT8*>(B);
  UINTN at = StringMismatch(a, b, Length);
  return at < Length ? ByteDifference(a[at], b[at]) : 0;
}

// Four dword compares: the PPI, HOB and file searches compare GUIDs more than anything else.
BOOLEAN GuidEquals(const EFI_GUID* A, const EFI_GUID* B) {
  const UINT8* a = reinterpret_cast<const UINT8*>(A);
  const UINT8* b = reinterpret_cast<const UINT8*>(B);
  return SameDword(a, b) && SameDword(a + 4, b + 4) && SameDword(a + 8, b + 8) && SameDword(a + 12, b + 12);
}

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
