// Signing and checking with OpenSSL's libcrypto: RSASSA-PKCS1-v1_5 over SHA-256.
#include "tools/fwimage/lib/signing.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "pi/cert_block.h"
#include "pi/section.h"
#include "tools/fwimage/lib/section.h"

namespace fwimage {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Ctx = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

// A private key when the file holds one, else a public key.
Key ReadKey(const std::string& path) {
  Bytes pem = ReadFile(path);
  // Each call wraps the PEM text in a fresh BIO, so the second attempt reads from the beginning
  // again instead of from where the first one stopped.
  auto load = [&](bool priv) {
    BIO* bio = BIO_new_mem_buf(pem.data(), (int)pem.size());
    EVP_PKEY* k = priv ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr)
                       : PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return k;
  };
  EVP_PKEY* k = load(true);
  if (!k) k = load(false);
  if (!k) throw Error("key " + path + ": not a PEM RSA key");
  // From here the handle owns k, so the throws below release it.
  Key key(k, EVP_PKEY_free);
  BIGNUM* e = nullptr;
  // The call allocates e, which is why it is freed here. A key type with no RSA exponent fails
  // this lookup and gets the same error as a wrong size.
  if (EVP_PKEY_get_bits(k) != 2048 || !EVP_PKEY_get_bn_param(k, OSSL_PKEY_PARAM_RSA_E, &e))
    throw Error("key " + path + ": not an RSA-2048 key");
  // PublicKey rebuilds a key from its modulus and this fixed exponent alone, so a signature made
  // under another exponent could not be checked by CheckSignature.
  bool f4 = BN_is_word(e, 65537);
  BN_free(e);
  if (!f4) throw Error("key " + path + ": public exponent is not 65537");
  return key;
}

// The modulus at a fixed 256 bytes, most significant first. BN_bn2binpad fills missing leading
// bytes with zeros and fails when the number is too long.
std::array<uint8_t, RSA2048_BYTES> Modulus(EVP_PKEY* key) {
  BIGNUM* n = nullptr;
  std::array<uint8_t, RSA2048_BYTES> out{};
  if (!EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n)) throw Error("key without a modulus");
  Bn hold(n, BN_free);
  if (BN_bn2binpad(n, out.data(), (int)out.size()) != (int)out.size()) throw Error("modulus is not 2048 bits");
  return out;
}

Sha256 Digest(const uint8_t* data, size_t n) {
  Sha256 d{};
  unsigned len = 0;
  if (!EVP_Digest(data, n, d.data(), &len, EVP_sha256(), nullptr)) throw Error("SHA-256 failed");
  return d;
}

// The contexts sign or verify a digest with PKCS#1 v1.5 padding and the SHA-256 DigestInfo.
void SetPadding(EVP_PKEY_CTX* ctx) {
  // Call this only after EVP_PKEY_sign_init or EVP_PKEY_verify_init: the settings belong to the
  // operation started there. Both calls report failure as zero or a negative value.
  if (EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) <= 0)
    throw Error("RSA padding set-up failed");
}

// A public key from a modulus and the exponent 65537.
Key PublicKey(const uint8_t* modulus) {
  // `modulus` must point to 256 readable bytes.
  Bn n(BN_bin2bn(modulus, RSA2048_BYTES, nullptr), BN_free), e(BN_new(), BN_free);
  BN_set_word(e.get(), 65537);
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n.get());
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e.get());
  // The builder keeps only pointers to the pushed numbers until this call copies them, so n and e
  // must live at least this long.
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  Ctx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  // The result is kept in a flag so that the parameters and the builder are freed on the failing
  // path too, before the throw.
  bool ok = ctx && EVP_PKEY_fromdata_init(ctx.get()) > 0 &&
            EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params) > 0;
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  if (!ok) throw Error("cannot make a public key from the modulus");
  return Key(key, EVP_PKEY_free);
}

}  // namespace

Bytes SignedSection(const Bytes& data, const std::string& keyPath, size_t* dataOffset) {
  // The firmware's verifier reads signed sections in the 24-bit size form only: one that needs
  // the extended header would be refused at boot, however well it verifies here.
  if (data.size() + 24 + sizeof(EFI_CERT_BLOCK_RSA_2048_SHA256) >= kMaxSectionSize)
    throw Error("signed content of " + std::to_string(data.size()) +
                " bytes: a signed section must stay below 16 MiB (the firmware reads no extended-size one)");
  // ReadKey also accepts a public key; such a file gets this far and then fails in one of the
  // signing calls below.
  Key key = ReadKey(keyPath);
  EFI_CERT_BLOCK_RSA_2048_SHA256 block{};
  block.HashType = gEfiHashAlgorithmSha256Guid;
  auto n = Modulus(key.get());
  std::memcpy(block.PublicKey, n.data(), n.size());
  // The signature covers `data` alone, neither the section header nor the cert block.
  // CheckSignature hashes the same range, the bytes after the block.
  Sha256 digest = Digest(data.data(), data.size());
  Ctx ctx(EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
  // Goes in as the room available and comes back as the bytes written, which must fill the field
  // exactly.
  size_t length = sizeof block.Signature;
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0) throw Error("key " + keyPath + ": cannot sign");
  SetPadding(ctx.get());
  if (EVP_PKEY_sign(ctx.get(), block.Signature, &length, digest.data(), digest.size()) <= 0 ||
      length != sizeof block.Signature)
    throw Error("key " + keyPath + ": signing failed");
  const auto* raw = reinterpret_cast<const uint8_t*>(&block);
  // 24 + 528 = 552. The size check at the top rules out the 28-byte extended header, so 24 holds
  // here.
  if (dataOffset) *dataOffset = 24 + sizeof block;
  return GuidDefinedSection(gEfiCertTypeRsa2048Sha256Guid, data,
                            EFI_GUIDED_SECTION_PROCESSING_REQUIRED | EFI_GUIDED_SECTION_AUTH_STATUS_VALID,
                            Bytes(raw, raw + sizeof block));
}

// Hashing the modulus alone is enough to tell keys apart, as ReadKey admits one exponent only. The
// private and the public file of one key give the same hash.
Sha256 KeyHash(const std::string& keyPath) {
  Key key = ReadKey(keyPath);
  auto n = Modulus(key.get());
  return Digest(n.data(), n.size());
}

// Hashes are joined without count or separator, so two keys give 64 bytes; a key named twice
// appears twice.
Bytes TrustedKeyList(const std::vector<std::string>& keyPaths) {
  if (keyPaths.empty()) throw Error("trusted_keys names no key");
  Bytes out;
  for (const auto& p : keyPaths) {
    Sha256 h = KeyHash(p);
    out.insert(out.end(), h.begin(), h.end());
  }
  return out;
}

// Faults in the examined data come back in `problem`; failures of the crypto set-up throw Error.
SignatureCheck CheckSignature(const uint8_t* block, size_t length) {
  SignatureCheck c;
  c.checked = true;
  EFI_CERT_BLOCK_RSA_2048_SHA256 cert;
  if (length < sizeof cert) {
    c.problem = "cert block cut short (" + std::to_string(length) + " of 528 bytes)";
    return c;
  }
  // Copied out because `block` may point at any byte of an image, with no alignment for the
  // struct.
  std::memcpy(&cert, block, sizeof cert);
  // Filled in before the remaining checks, so the key can be named even when the signature is not
  // verified.
  c.keyHash = Digest(cert.PublicKey, sizeof cert.PublicKey);
  if (std::memcmp(&cert.HashType, &gEfiHashAlgorithmSha256Guid, sizeof(EFI_GUID)) != 0) {
    c.problem = "HashType is not SHA-256";
    return c;
  }
  Sha256 digest = Digest(block + sizeof cert, length - sizeof cert);
  // The key comes from the block itself: `verifies` means the data matches that key, not that the
  // key is on a list of trusted ones.
  Key key = PublicKey(cert.PublicKey);
  Ctx ctx(EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) <= 0) throw Error("cannot verify");
  SetPadding(ctx.get());
  // Only 1 means a match; 0 and negative error results both count as not verifying.
  c.verifies = EVP_PKEY_verify(ctx.get(), cert.Signature, sizeof cert.Signature, digest.data(), digest.size()) == 1;
  if (!c.verifies) c.problem = "signature does not verify";
  return c;
}

}  // namespace fwimage
