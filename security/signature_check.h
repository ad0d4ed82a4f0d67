// Checking a signed section's signature: the key must be trusted, then BearSSL verifies the
// RSASSA-PKCS1-v1_5 signature (exponent 65537) over the SHA-256 of the signed data.
#pragma once

#include "security/signed_section.h"
#include "security/trusted_keys.h"

enum class Verdict : UINT8 {
  Verified,
  UntrustedKey,   // the block's modulus hashes to no trusted key
  BadSignature,   // the signature does not match the data under that key
  Malformed,      // no well-formed signed section
  WrongHashType,  // the cert block names a hash other than SHA-256
};

// The verdict on the signed section View describes. The RSA step runs only for a trusted key.
Verdict CheckSignedData(const SignedSectionView& View, const TrustedKeys& Keys);

// The steps of CheckSignedData, for callers that count their cost: whether the block's
// modulus hashes to a trusted key; the SHA-256 of the signed data; whether the signature
// under the block's key carries that digest.
bool BlockKeyTrusted(const EFI_CERT_BLOCK_RSA_2048_SHA256* Block, const TrustedKeys& Keys);
void SignedDataDigest(const SignedSectionView& View, UINT8* Digest);
bool SignatureMatches(const EFI_CERT_BLOCK_RSA_2048_SHA256* Block, const UINT8* Digest);

// A short phrase for reports: "verified", "key not trusted", ...
const char* VerdictText(Verdict Value);
