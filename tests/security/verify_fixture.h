// Signed sections for the verifier's host tests, made the way the build makes them: keys by
// scripts/dev-keys, signatures by the fwimage tool (host libcrypto; this 32-bit test has none).
#pragma once

#include <string>
#include <vector>

#include "pi/cert_block.h"
#include "security/trusted_keys.h"

namespace verifytest {

using Bytes = std::vector<uint8_t>;

// Offsets in a signed section: the GUID-defined header, then the cert block, then the data.
constexpr size_t kHashTypeAt = 24, kModulusAt = 40, kSignatureAt = 296, kDataAt = 552;

// A signed section over Stream with the key pair Key ("signing" or "untrusted").
Bytes Signed(const Bytes& Stream, const std::string& Key = "signing");
// The SHA-256 of the key's modulus, as the trusted-keys file holds it.
Bytes KeyHash(const std::string& Key = "signing");
// A section stream standing in for a PEIM's content (a PE32-typed section and a UI name).
Bytes PeimStream(uint8_t Seed = 1);
// A section of Type around Body.
Bytes Section(uint8_t Type, const Bytes& Body);
// An FFS PEIM file holding Stream.
Bytes PeimFile(const Bytes& Stream, uint32_t NameSeed = 1);

}  // namespace verifytest
