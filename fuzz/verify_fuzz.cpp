// libFuzzer harness: the verifier's readers of untrusted bytes, a signed section's header and
// cert block (and, for well-formed ones, the RSA check under the section's own modulus, so
// BearSSL meets arbitrary moduli and signatures), the signed-section check with its memory
// of earlier verdicts, and the CRC32 extraction PPI. Each input is one section, which lies
// whole in its buffer as the core's section search guarantees a PPI.
#include <bearssl_hash.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pi/section.h"
#include "security/crc32_section_ppi.h"
#include "security/signed_section_ppi.h"

namespace {

void CheckSigned(const std::vector<uint8_t>& Section, bool TrustItsKey) {
  SignedSectionView view{};
  if (ReadSignedSection(Section.data(), (UINT32)Section.size(), &view) != SectionForm::Signed) return;
  uint8_t hash[32];
  br_sha256_context context;
  br_sha256_init(&context);
  br_sha256_update(&context, view.Block->PublicKey, RSA2048_BYTES);
  br_sha256_out(&context, hash);
  VerifyState state{};
  state.KeyHashes = TrustItsKey ? (UINT32)(uintptr_t)hash : 0;
  state.KeyCount = TrustItsKey ? 1 : 0;
  SignedSectionView first{}, again{};
  Verdict verdict = CheckSection(&state, Section.data(), &first);
  if (CheckSection(&state, Section.data(), &again) != verdict || again.Data != first.Data) __builtin_trap();
  if (first.Data < Section.data() || first.Data + first.DataLength > Section.data() + Section.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1 || Size > 0xFFFFFF) return 0;
  // The last byte says whether the section's own key is trusted; the rest is the section.
  std::vector<uint8_t> section(Data, Data + Size - 1);
  SignedSectionView view{};
  ReadSignedSection(section.data(), (UINT32)section.size(), &view);
  if (section.size() < sizeof(EFI_COMMON_SECTION_HEADER)) return 0;
  const UINT32 declared = SectionSize(reinterpret_cast<const EFI_COMMON_SECTION_HEADER*>(section.data()));
  if (declared > section.size()) return 0;
  section.resize(declared);  // a PPI reads up to the size the section states
  CheckSigned(section, Data[Size - 1] & 1);
  VOID* out = nullptr;
  UINT32 outSize = 0, auth = 0;
  if (!EfiError(ExtractCrc32Section(nullptr, section.data(), &out, &outSize, &auth))) {
    const auto* at = static_cast<const uint8_t*>(out);
    if (at < section.data() || at + outSize > section.data() + section.size()) __builtin_trap();
  }
  return 0;
}
