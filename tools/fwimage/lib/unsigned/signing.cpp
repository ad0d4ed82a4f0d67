// Builds without libcrypto (the 32-bit test library): nothing is signed, signatures are shown
// but not checked.
#include "tools/fwimage/lib/signing.h"

namespace fwimage {

Bytes SignedSection(const Bytes&, const std::string& keyPath, size_t*) {
  throw Error("cannot sign with " + keyPath + ": this build has no libcrypto (use the fwimage tool)");
}

Sha256 KeyHash(const std::string& keyPath) {
  throw Error("cannot read " + keyPath + ": this build has no libcrypto (use the fwimage tool)");
}

Bytes TrustedKeyList(const std::vector<std::string>& keyPaths) {
  if (keyPaths.empty()) throw Error("trusted_keys names no key");
  throw Error("cannot read " + keyPaths.front() + ": this build has no libcrypto (use the fwimage tool)");
}

SignatureCheck CheckSignature(const uint8_t*, size_t) { return {}; }

}  // namespace fwimage
