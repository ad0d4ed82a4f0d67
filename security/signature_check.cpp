// The hashing and the RSA arithmetic are BearSSL's (i31 code); nothing here computes either.
#include "security/signature_check.h"

#include <bearssl_hash.h>
#include <bearssl_rsa.h>

#include "core/mem.h"

namespace {

// 65537 as big-endian bytes, the form BearSSL takes: 1 * 65536 + 0 * 256 + 1.
constexpr unsigned char kExponent[] = {0x01, 0x00, 0x01};

void Sha256(const VOID* Data, UINT32 Length, UINT8* Digest) {
  br_sha256_context context;
  br_sha256_init(&context);
  br_sha256_update(&context, Data, Length);
  br_sha256_out(&context, Digest);
}

}  // namespace

// The signature's padding and DigestInfo are BearSSL's to check; it hands back the digest
// the signature carries, which must equal the data's.
bool SignatureMatches(const EFI_CERT_BLOCK_RSA_2048_SHA256* Block, const UINT8* Digest) {
  // The exponent is fixed here and not read from the block, so the modulus alone identifies a key.
  // BearSSL's key structure has non-const pointers, hence the casts.
  br_rsa_public_key key = {const_cast<unsigned char*>(Block->PublicKey), RSA2048_BYTES,
                           const_cast<unsigned char*>(kExponent), sizeof kExponent};
  UINT8 signed_digest[32];
  // BearSSL returns 1 only when the padding and the hash OID are right. Any other result must
  // return before the comparison, because signed_digest may then hold nothing usable.
  if (br_rsa_i31_pkcs1_vrfy(Block->Signature, RSA2048_BYTES, BR_HASH_OID_SHA256, sizeof signed_digest, &key,
                            signed_digest) != 1)
    return false;
  return CompareBytes(signed_digest, Digest, sizeof signed_digest) == 0;
}

// Sha256 writes 32 bytes, so KEY_HASH_BYTES must not be smaller.
bool BlockKeyTrusted(const EFI_CERT_BLOCK_RSA_2048_SHA256* Block, const TrustedKeys& Keys) {
  UINT8 keyHash[KEY_HASH_BYTES];
  Sha256(Block->PublicKey, RSA2048_BYTES, keyHash);
  return KeyTrusted(Keys, keyHash);
}

void SignedDataDigest(const SignedSectionView& View, UINT8* Digest) { Sha256(View.Data, View.DataLength, Digest); }

// The key comes first: a signature that verifies proves nothing if anyone could have supplied the
// key. It also spares hashing the data for an unknown key.
Verdict CheckSignedData(const SignedSectionView& View, const TrustedKeys& Keys) {
  if (!BlockKeyTrusted(View.Block, Keys)) return Verdict::UntrustedKey;
  UINT8 digest[32];
  SignedDataDigest(View, digest);
  return SignatureMatches(View.Block, digest) ? Verdict::Verified : Verdict::BadSignature;
}

const char* VerdictText(Verdict Value) {
  switch (Value) {
    case Verdict::Verified: return "verified";
    case Verdict::UntrustedKey: return "signed with a key that is not trusted";
    case Verdict::BadSignature: return "signature does not verify";
    case Verdict::Malformed: return "malformed signed section";
    case Verdict::WrongHashType: return "cert block names a hash other than SHA-256";
  }
  // Reached only by a value outside the enum, possible where a stored number is cast back to
  // Verdict.
  return "unknown";
}
