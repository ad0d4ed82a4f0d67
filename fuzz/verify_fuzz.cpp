// libFuzzer harness: the verifier's readers of untrusted bytes, a signed section's header and
// cert block, the signed-section extraction PPI (on a live core record, its verdicts kept in
// the state HOB; for well-formed sections the RSA check runs under the section's own modulus
// when the last input byte says to trust it, so BearSSL meets arbitrary moduli and
// signatures), the CRC32 extraction PPI, and the policy's walk of a file holding the input as
// its section stream. Each input is one section, which lies whole in its buffer as the core's
// section search guarantees a PPI.
#include <bearssl_hash.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_core.h"
#include "pi/section.h"
#include "pi/firmware_file.h"
#include "security/crc32_section_ppi.h"
#include "security/file_policy.h"
#include "security/signed_section_ppi.h"

namespace {

fuzzcore::Core g_core;

void OutputInside(const std::vector<uint8_t>& Section, const VOID* Out, UINT32 Size) {
  const auto* at = static_cast<const uint8_t*>(Out);
  if (at < Section.data() || at + Size > Section.data() + Section.size()) __builtin_trap();
}

void ExtractSigned(const std::vector<uint8_t>& Section, bool TrustItsKey) {
  const EFI_PEI_SERVICES** ps = g_core.Start();
  VerifyState* state = CreateVerifyState(ps);
  if (state == nullptr) __builtin_trap();
  uint8_t hash[32];
  SignedSectionView view{};
  if (TrustItsKey && ReadSignedSection(Section.data(), (UINT32)Section.size(), &view) == SectionForm::Signed) {
    br_sha256_context context;
    br_sha256_init(&context);
    br_sha256_update(&context, view.Block->PublicKey, RSA2048_BYTES);
    br_sha256_out(&context, hash);
    state->KeyHashes = (UINT32)(uintptr_t)hash;
    state->KeyCount = 1;
  }
  VOID* out = nullptr;
  UINT32 size = 0, auth = 0;
  EFI_STATUS status = ExtractSignedSection(nullptr, Section.data(), &out, &size, &auth);
  if (EfiError(status)) return;
  OutputInside(Section, out, size);
  // A second search reads the remembered verdict: the same answer, no second check.
  const UINT32 checks = state->Signatures;
  VOID* again = nullptr;
  UINT32 againSize = 0, againAuth = 0;
  if (ExtractSignedSection(nullptr, Section.data(), &again, &againSize, &againAuth) != status || again != out ||
      againSize != size || againAuth != auth || state->Signatures != checks)
    __builtin_trap();
}

// The policy's walk over a file whose section stream is the input's bytes (the file lies
// whole in its buffer, as the core's file walk guarantees). No key is trusted and no boot
// volume is set, so no file may be judged trusted.
void JudgeAsFile(const uint8_t* Stream, size_t Size) {
  if (Size > 0xFFFFFF - sizeof(EFI_FFS_FILE_HEADER)) return;
  const UINT32 size = (UINT32)(Size + sizeof(EFI_FFS_FILE_HEADER));
  std::vector<uint8_t> file(sizeof(EFI_FFS_FILE_HEADER), 0);
  file[18] = EFI_FV_FILETYPE_PEIM;
  file[20] = (uint8_t)size, file[21] = (uint8_t)(size >> 8), file[22] = (uint8_t)(size >> 16);
  file.insert(file.end(), Stream, Stream + Size);
  VerifyState* state = CreateVerifyState(g_core.Start());
  if (state == nullptr) __builtin_trap();
  if (JudgeFile(state, file.data()).Trusted) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1 || Size > 0xFFFFFF) return 0;
  JudgeAsFile(Data, Size - 1);
  // The last byte says whether the section's own key is trusted; the rest is the section.
  std::vector<uint8_t> section(Data, Data + Size - 1);
  SignedSectionView view{};
  ReadSignedSection(section.data(), (UINT32)section.size(), &view);
  if (section.size() < sizeof(EFI_COMMON_SECTION_HEADER)) return 0;
  const UINT32 declared = SectionSize(reinterpret_cast<const EFI_COMMON_SECTION_HEADER*>(section.data()));
  if (declared > section.size()) return 0;
  section.resize(declared);  // a PPI reads up to the size the section states
  ExtractSigned(section, Data[Size - 1] & 1);
  VOID* out = nullptr;
  UINT32 outSize = 0, auth = 0;
  if (!EfiError(ExtractCrc32Section(nullptr, section.data(), &out, &outSize, &auth))) OutputInside(section, out, outSize);
  return 0;
}
