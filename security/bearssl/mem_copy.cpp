// memcpy for images that do not already link the core's compiler helpers (the DXE stand-in).
#include "core/string_ops.h"
#include "security/bearssl/string.h"

extern "C" void* memcpy(void* Dest, const void* Src, size_t Count) {
  StringCopyUp(static_cast<UINT8*>(Dest), static_cast<const UINT8*>(Src), Count);
  return Dest;
}
