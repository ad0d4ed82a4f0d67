/*
 * Checks signed sections for two callers, the extraction PPI and the file policy, and remembers
 * each verdict in the shared VerifyState. A section is first read for its form; a well-formed one
 * goes to VerdictOnSigned, which returns the earlier verdict for that address or runs the key,
 * hash and RSA steps and records the result. Both entry points therefore agree on a section and
 * pay for its signature once while it is remembered.
 */
#include "security/signed_section_ppi.h"

#include "core/processor.h"
#include "core/services_anchor.h"
#include "security/verifier_hob.h"

namespace {

constexpr EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI kSignedSectionPpi = {ExtractSignedSection};

// For forms other than Signed only. A section of another GUID also comes out as Malformed, since
// Verdict has no value of its own for it.
Verdict FromForm(SectionForm Form) {
  return Form == SectionForm::WrongHashType ? Verdict::WrongHashType : Verdict::Malformed;
}

// The view of a section already checked, without reading its header again.
SignedSectionView RememberedView(const CheckedSection& Checked, const VOID* Section) {
  // The block is found at its fixed place behind the GUID-defined header. That holds because only
  // sections that passed ReadSignedSection are remembered.
  const auto* data = reinterpret_cast<const UINT8*>((UINTN)Checked.Data);
  const auto* block = reinterpret_cast<const EFI_CERT_BLOCK_RSA_2048_SHA256*>(
      static_cast<const UINT8*>(Section) + sizeof(EFI_GUID_DEFINED_SECTION));
  return {block, data, Checked.DataLength};
}

// CheckSignedData, with the key check, the hashing and the RSA step counted apart (guest
// instructions).
Verdict Measured(VerifyState* State, const SignedSectionView& View) {
  // Follows the same order as CheckSignedData, and the two must stay in step. An untrusted key
  // adds to KeyInstructions alone, as the return comes before the other counters.
  const UINT64 keyStart = ReadTsc();
  const bool trusted = BlockKeyTrusted(View.Block, KeysOf(State));
  const UINT64 start = ReadTsc();
  State->KeyInstructions += start - keyStart;
  if (!trusted) return Verdict::UntrustedKey;
  UINT8 digest[32];
  SignedDataDigest(View, digest);
  const UINT64 hashed = ReadTsc();
  const bool matches = SignatureMatches(View.Block, digest);
  State->HashInstructions += hashed - start;
  State->RsaInstructions += ReadTsc() - hashed;
  // Bytes and signatures are counted whether or not the signature matched.
  State->VerifiedBytes += View.DataLength;
  State->Signatures++;
  return matches ? Verdict::Verified : Verdict::BadSignature;
}

// The verdict on a section already read as signed: the one given before, or checked now and
// kept for the next ask.
Verdict VerdictOnSigned(VerifyState* State, const VOID* Section, SignedSectionView* View) {
  // On a hit *View is replaced by the remembered one; on a miss it must already be filled in by
  // ReadSignedSection.
  if (const CheckedSection* earlier = FindChecked(State, Section)) {
    *View = RememberedView(*earlier, Section);
    return (Verdict)earlier->Result;
  }
  Verdict verdict = Measured(State, *View);
  RememberChecked(State, Section, *View, verdict);
  return verdict;
}

}  // namespace

const EFI_PEI_PPI_DESCRIPTOR gSignedSectionPpiDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiCertTypeRsa2048Sha256Guid,
    const_cast<EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI*>(&kSignedSectionPpi)};

Verdict CheckSection(VerifyState* State, const VOID* Section, SignedSectionView* View) {
  if (const CheckedSection* earlier = FindChecked(State, Section)) {
    *View = RememberedView(*earlier, Section);
    return (Verdict)earlier->Result;
  }
  // The section's own size serves as its bound, so the caller must already know that the section
  // lies whole in readable memory.
  const UINT32 size = SectionSize(static_cast<const EFI_COMMON_SECTION_HEADER*>(Section));
  SectionForm form = ReadSignedSection(Section, size, View);
  if (form != SectionForm::Signed) return FromForm(form);
  return VerdictOnSigned(State, Section, View);
}

EFI_STATUS EFIAPI ExtractSignedSection(const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI* This, const VOID* InputSection,
                                       VOID** OutputBuffer, UINT32* OutputSize, UINT32* AuthenticationStatus) {
  if (InputSection == nullptr || OutputBuffer == nullptr || OutputSize == nullptr || AuthenticationStatus == nullptr)
    return EFI_INVALID_PARAMETER;
  // This interface passes no PeiServices, so the services pointer comes from the anchor.
  VerifyState* state = StateOfPpi(This, &kSignedSectionPpi, ReadServicesAnchor());
  if (state == nullptr) return EFI_NOT_READY;
  SignedSectionView view{};
  const UINT32 size = SectionSize(static_cast<const EFI_COMMON_SECTION_HEADER*>(InputSection));
  switch (ReadSignedSection(InputSection, size, &view)) {
    case SectionForm::OtherGuid: return EFI_INVALID_PARAMETER;
    case SectionForm::Malformed: return EFI_VOLUME_CORRUPTED;
    case SectionForm::WrongHashType: return EFI_UNSUPPORTED;
    case SectionForm::Signed: break;
  }
  // A bad verdict still hands out the data with EFI_SUCCESS; only the status bits tell. The output
  // points into the input section, so it is usable only as long as that section stays in place.
  Verdict verdict = VerdictOnSigned(state, InputSection, &view);
  *OutputBuffer = const_cast<UINT8*>(view.Data);
  *OutputSize = view.DataLength;
  *AuthenticationStatus = EFI_AUTH_STATUS_IMAGE_SIGNED | (verdict == Verdict::Verified ? 0 : EFI_AUTH_STATUS_TEST_FAILED);
  return EFI_SUCCESS;
}
