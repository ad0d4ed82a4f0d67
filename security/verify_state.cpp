#include "security/verify_state.h"

#include "core/hob_range.h"
#include "core/mem.h"

namespace {

bool Inside(UINTN Base, UINTN Size, UINTN Address, UINTN Length) {
  return Address >= Base && Length <= Size && Address - Base <= Size - Length;
}

}  // namespace

VerifyState* FindVerifyState(const EFI_PEI_SERVICES** PeiServices) {
  VOID* list = nullptr;
  if (EfiError((*PeiServices)->GetHobList(PeiServices, &list))) return nullptr;
  HobRange range = HobRangeOf(list);
  VOID* hob = reinterpret_cast<VOID*>(range.Start);
  if (EfiError(NextGuidHobInRange(range, &gVerifyStateHobGuid, &hob))) return nullptr;
  auto* state = static_cast<VerifyState*>(hob);
  return state->Header.Header.HobLength >= sizeof(VerifyState) ? state : nullptr;
}

VerifyState* CreateVerifyState(const EFI_PEI_SERVICES** PeiServices) {
  VOID* hob = nullptr;
  if (EfiError((*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_GUID_EXTENSION, sizeof(VerifyState), &hob)))
    return nullptr;
  auto* state = static_cast<VerifyState*>(hob);
  ClearBytes(reinterpret_cast<UINT8*>(state) + sizeof(EFI_HOB_GENERIC_HEADER),
             sizeof(VerifyState) - sizeof(EFI_HOB_GENERIC_HEADER));
  state->Header.Name = gVerifyStateHobGuid;
  return state;
}

TrustedKeys KeysOf(const VerifyState* State) {
  return {reinterpret_cast<const UINT8*>((UINTN)State->KeyHashes), State->KeyCount};
}

const CheckedSection* FindChecked(const VerifyState* State, const VOID* Section) {
  const UINT32 at = (UINT32)(UINTN)Section;
  for (UINT32 i = 0; i < State->SectionCount && i < VERIFY_MAX_SECTIONS; ++i) {
    if (State->Sections[i].Section == at) return &State->Sections[i];
  }
  return nullptr;
}

void RememberChecked(VerifyState* State, const VOID* Section, const SignedSectionView& View, Verdict Result) {
  if (State->SectionCount >= VERIFY_MAX_SECTIONS) return;
  State->Sections[State->SectionCount++] = {(UINT32)(UINTN)Section, (UINT32)(UINTN)View.Data, View.DataLength,
                                            (UINT32)Result};
}

bool InVerifiedData(const VerifyState* State, UINTN Address, UINTN Length) {
  const CheckedSection* s = CheckedDataHolding(State, Address, Length);
  return s != nullptr && s->Result == (UINT32)Verdict::Verified;
}

const CheckedSection* CheckedDataHolding(const VerifyState* State, UINTN Address, UINTN Length) {
  const CheckedSection* found = nullptr;
  for (UINT32 i = 0; i < State->SectionCount && i < VERIFY_MAX_SECTIONS; ++i) {
    const CheckedSection& s = State->Sections[i];
    if (!Inside(s.Data, s.DataLength, Address, Length)) continue;
    if (s.Result == (UINT32)Verdict::Verified) return &s;
    found = &s;
  }
  return found;
}

bool InBootVolume(const VerifyState* State, UINTN Address, UINTN Length) {
  return State->BootVolumeLength != 0 && Inside(State->BootVolume, State->BootVolumeLength, Address, Length);
}

void ForgetTemporaryRam(VerifyState* State) {
  UINT32 kept = 0;
  for (UINT32 i = 0; i < State->SectionCount && i < VERIFY_MAX_SECTIONS; ++i) {
    const CheckedSection& s = State->Sections[i];
    if (Inside(State->TemporaryRam, State->TemporaryRamLength, s.Section, 1)) continue;
    State->Sections[kept++] = s;
  }
  State->SectionCount = kept;
}
