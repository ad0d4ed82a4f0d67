// memcmp: the sign of the first differing byte, compared unsigned as the C library does.
#include "core/string_ops.h"
#include "security/bearssl/string.h"

extern "C" int memcmp(const void* A, const void* B, size_t Count) {
  const auto* a = static_cast<const UINT8*>(A);
  const auto* b = static_cast<const UINT8*>(B);
  UINTN at = StringMismatch(a, b, Count);
  if (at == Count) return 0;
  return static_cast<int>(a[at]) - static_cast<int>(b[at]);
}
