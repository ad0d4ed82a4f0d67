// Signed sections in the published form (pi/cert_block.h), the list of trusted key hashes the
// boot volume carries, and checking signatures found in an image. Host crypto comes from
// OpenSSL's libcrypto; builds without it (the 32-bit test library) link unsigned/signing.cpp,
// which signs nothing and leaves signatures unchecked.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tools/fwimage/lib/bytes.h"

namespace fwimage {

using Sha256 = std::array<uint8_t, 32>;

// A GUID-defined section (PROCESSING_REQUIRED | AUTH_STATUS_VALID) holding the cert block and
// then `data`, signed with the RSA-2048 private key in the PEM file at keyPath (exponent
// 65537). Throws Error on an unreadable key or one of another size or exponent.
// *dataOffset, when given, receives the section's DataOffset (where `data` starts).
Bytes SignedSection(const Bytes& data, const std::string& keyPath, size_t* dataOffset = nullptr);

// SHA-256 of the big-endian modulus of the key (private or public PEM) at keyPath: the form
// in which the boot volume names a trusted key.
Sha256 KeyHash(const std::string& keyPath);

// The trusted-keys file: the hashes of the keys, 32 bytes each, in order.
Bytes TrustedKeyList(const std::vector<std::string>& keyPaths);

struct SignatureCheck {
  bool checked = false;   // false: this build has no crypto, nothing was verified
  bool verifies = false;
  Sha256 keyHash{};
  std::string problem;    // why it does not verify (empty when it does)
};

// Checks the signature of a signed section whose cert block starts at `block` and whose
// signed data is the `dataLength` bytes after it. A wrong HashType or a block cut short is a
// problem, never read past.
SignatureCheck CheckSignature(const uint8_t* block, size_t blockAndDataLength);

std::string HexBytes(const uint8_t* bytes, size_t n);

}  // namespace fwimage
