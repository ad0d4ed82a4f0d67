// memmove: a destination above an overlapping source is copied from the top down.
#include "core/string_ops.h"
#include "security/bearssl/string.h"

extern "C" void* memmove(void* Dest, const void* Src, size_t Count) {
  auto* to = static_cast<UINT8*>(Dest);
  const auto* from = static_cast<const UINT8*>(Src);
  if (Count == 0 || to == from) return Dest;
  if (to > from && to < from + Count) {
    StringCopyDown(to, from, Count);
  } else {
    StringCopyUp(to, from, Count);
  }
  return Dest;
}
