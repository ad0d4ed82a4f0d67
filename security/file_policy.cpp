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

// A GUID-defined section: a signed one decides; one that some installed PPI would open
// would hand the search unsigned content; one nobody opens is stepped over, as the search does.
bool JudgeGuided(const EFI_PEI_SERVICES** PeiServices, VerifyState* State, const UINT8* Section, UINT32 Length,
                 FileJudgement* Out) {
  SignedSectionView view{};
  switch (ReadSignedSection(Section, Length, &view)) {
    case SectionForm::Signed: {
      Verdict verdict = CheckSection(State, Section, &view);
      *Out = verdict == Verdict::Verified ? FileJudgement{true, "signature verified"} : Refuse(VerdictText(verdict));
      return true;
    }
    case SectionForm::WrongHashType: *Out = Refuse(VerdictText(Verdict::WrongHashType)); return true;
    case SectionForm::Malformed: *Out = Refuse(VerdictText(Verdict::Malformed)); return true;
    case SectionForm::OtherGuid: break;
  }
  const auto* guid = reinterpret_cast<const EFI_GUID*>(Section + sizeof(EFI_COMMON_SECTION_HEADER));
  VOID* ppi = nullptr;
  if (EfiError((*PeiServices)->LocatePpi(PeiServices, guid, 0, nullptr, &ppi))) return false;
  *Out = Refuse("an encapsulation outside any signed section");
  return true;
}

FileJudgement JudgeSections(const EFI_PEI_SERVICES** PeiServices, VerifyState* State, const UINT8* Stream,
                            UINT32 Length) {
  for (UINT32 offset = 0; offset < Length && Length - offset >= sizeof(EFI_COMMON_SECTION_HEADER);) {
    const auto* section = reinterpret_cast<const EFI_COMMON_SECTION_HEADER*>(Stream + offset);
    const UINT32 size = SectionSize(section);
    if (size < sizeof(EFI_COMMON_SECTION_HEADER) || size > Length - offset) return Refuse("damaged section stream");
    if (Executable(section->Type)) return Refuse("an image outside any signed section");
    if (section->Type == EFI_SECTION_COMPRESSION) return Refuse("compressed content outside any signed section");
    FileJudgement judged{};
    if (section->Type == EFI_SECTION_GUID_DEFINED &&
        JudgeGuided(PeiServices, State, Stream + offset, Length - offset, &judged))
      return judged;
    offset += (size + 3u) & ~3u;
  }
  return Refuse("not signed");
}

}  // namespace

FileJudgement JudgeFile(const EFI_PEI_SERVICES** PeiServices, VerifyState* State, const VOID* File) {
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
  return JudgeSections(PeiServices, State, static_cast<const UINT8*>(File) + sizeof(EFI_FFS_FILE_HEADER),
                       size - (UINT32)sizeof(EFI_FFS_FILE_HEADER));
}
