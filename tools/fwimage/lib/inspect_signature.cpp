// Signed sections in inspect: the cert block sits between the GUID-defined header and
// DataOffset; the signature covers the bytes from DataOffset to the section's end.
#include "pi/cert_block.h"
#include "tools/fwimage/lib/inspect_walk.h"
#include "tools/fwimage/lib/signing.h"

namespace fwimage {

bool inspect_walk::CheckSignedSection(const Bytes& b, size_t at, size_t dataOffset, ParsedSection& s, const Walk& w) {
  const size_t block = s.headerSize + 20u;
  if (dataOffset != block + sizeof(EFI_CERT_BLOCK_RSA_2048_SHA256)) {
    w.Report(at, "signed section: DataOffset " + std::to_string(dataOffset) + " does not end its cert block at " +
                     std::to_string(block + sizeof(EFI_CERT_BLOCK_RSA_2048_SHA256)));
    return false;
  }
  const size_t end = s.headerSize + s.body.size();
  SignatureCheck c = CheckSignature(b.data() + at + block, end - block);
  if (!c.checked) {
    s.note = "RSA-2048/SHA-256 signature, not checked (no libcrypto in this build)";
    return true;
  }
  s.note = "RSA-2048/SHA-256 signature, key sha256 " + HexBytes(c.keyHash.data(), c.keyHash.size()) +
           (c.verifies ? ", verifies" : ", DOES NOT VERIFY");
  if (!c.verifies) w.Report(at, "signed section: " + c.problem);
  return true;
}

}  // namespace fwimage
