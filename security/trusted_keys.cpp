/*
 * Views a packed run of hashes in place and searches it linearly; the bytes must outlive the
 * TrustedKeys that points to them.
 */
#include "security/trusted_keys.h"

#include "core/mem.h"

TrustedKeys ReadTrustedKeys(const UINT8* Data, UINT32 Length) {
  // A partial entry rejects the whole list: 70 bytes give Count 0, not 2.
  if (Data == nullptr || Length == 0 || Length % KEY_HASH_BYTES != 0) return {nullptr, 0};
  return {Data, Length / KEY_HASH_BYTES};
}

bool KeyTrusted(const TrustedKeys& Keys, const UINT8* Hash) {
  for (UINT32 i = 0; i < Keys.Count; ++i) {
    if (CompareBytes(Keys.Hashes + i * KEY_HASH_BYTES, Hash, KEY_HASH_BYTES) == 0) return true;
  }
  return false;
}
