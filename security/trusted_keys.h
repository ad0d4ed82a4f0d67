// The keys the boot volume trusts: a RAW file of SHA-256 hashes of RSA-2048 moduli, 32 bytes
// each, so that a board changes its keys without rebuilding code.
#pragma once

#include "pi/services.h"

PI_GUID(gVerifyTrustedKeysFileGuid, 0x0B1B5B4A, 0x6A6E, 0x4F6B, 0x9D, 0x59, 0x8C, 0x3C, 0x7B, 0x1F, 0x2E, 0x11);

#define KEY_HASH_BYTES 32u

struct TrustedKeys {
  const UINT8* Hashes;  // Count * KEY_HASH_BYTES bytes
  UINT32 Count;
};

// The list the Length bytes at Data hold; Count 0 when Length is 0 or no multiple of 32.
TrustedKeys ReadTrustedKeys(const UINT8* Data, UINT32 Length);

// True when Hash (KEY_HASH_BYTES) is on the list.
bool KeyTrusted(const TrustedKeys& Keys, const UINT8* Hash);
