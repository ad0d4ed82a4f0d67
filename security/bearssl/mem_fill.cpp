// memset for images that do not already link the core's compiler helpers (the DXE stand-in).
#include "core/string_ops.h"
#include "security/bearssl/string.h"

extern "C" void* memset(void* Dest, int Value, size_t Count) {
  StringFill(static_cast<UINT8*>(Dest), static_cast<UINT8>(Value), Count);
  return Dest;
}
