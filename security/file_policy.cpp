#include "security/file_policy.h"

#include "pi/firmware_file.h"
#include "pi/section.h"
#include "security/signed_section_ppi.h"

namespace {

constexpr FileJudgement Refuse(const char* Reason) { return {false, Reason}; }

bool Executable(UINT8 Type) {
  return Type == EFI_SECTION_PE32 || Type == EFI_SECTION_PIC || Type == EFI_SECTION_TE ||
         Type == EFI_SECTION_FIRMWARE_VOLUME_IMAGE;
}

// A GUID-defined section: a signed one decides. Any other is refused, whether or not a PPI
// opens it now: a PEIM that asks to be shadowed is searched again after memory without a
// second check, and an extraction PPI installed by then would hand that search the unsigned
// content.
FileJudgement JudgeGuided(VerifyState* State, const UINT8* Section, UINT32 Length) {
  SignedSectionView view{};
  switch (ReadSignedSection(Section, Length, &view)) {
    case SectionForm::Signed: {
      Verdict verdict = CheckSection(State, Section, &view);
      return verdict == Verdict::Verified ? FileJudgement{true, "signature verified"} : Refuse(VerdictText(verdict));
    }
    case SectionForm::WrongHashType: return Refuse(VerdictText(Verdict::WrongHashType));
    case SectionForm::Malformed: return Refuse(VerdictText(Verdict::Malformed));
    case SectionForm::OtherGuid: break;
  }
  return Refuse("an encapsulation outside any signed section");
}

// The sections ahead of the first encapsulation, where the core's searches for the image and
// the dependency expression answer without opening anything.
FileJudgement JudgeSections(VerifyState* State, const UINT8* Stream, UINT32 Length) {
  for (UINT32 offset = 0; offset < Length && Length - offset >= sizeof(EFI_COMMON_SECTION_HEADER);) {
    const auto* section = reinterpret_cast<const EFI_COMMON_SECTION_HEADER*>(Stream + offset);
    const UINT32 size = SectionSize(section);
    if (size < sizeof(EFI_COMMON_SECTION_HEADER) || size > Length - offset) return Refuse("damaged section stream");
    if (Executable(section->Type)) return Refuse("an image outside any signed section");
    if (section->Type == EFI_SECTION_PEI_DEPEX) return Refuse("a dependency expression outside any signed section");
    if (section->Type == EFI_SECTION_COMPRESSION) return Refuse("compressed content outside any signed section");
    if (section->Type == EFI_SECTION_GUID_DEFINED) return JudgeGuided(State, Stream + offset, Length - offset);
    offset += (size + 3u) & ~3u;
  }
  return Refuse("not signed");
}

}  // namespace

FileJudgement JudgeFile(VerifyState* State, const VOID* File) {
  const auto* header = static_cast<const UnalignedFfsFileHeader*>(File);
  const UINT32 size = FfsFileSize(header);
  const UINTN at = (UINTN)File;
  if (size < sizeof(EFI_FFS_FILE_HEADER)) return Refuse("damaged file header");
  if (InBootVolume(State, at, size)) return {true, "in the boot volume"};
  // A file inside a signed section's data (a volume carried in it) goes by that signature.
  if (const CheckedSection* carrier = CheckedDataHolding(State, at, size)) {
    const Verdict verdict = (Verdict)carrier->Result;
    return verdict == Verdict::Verified ? FileJudgement{true, "in a verified volume"} : Refuse(VerdictText(verdict));
  }
  return JudgeSections(State, static_cast<const UINT8*>(File) + sizeof(EFI_FFS_FILE_HEADER),
                       size - (UINT32)sizeof(EFI_FFS_FILE_HEADER));
}
