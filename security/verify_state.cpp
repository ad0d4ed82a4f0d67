/*
 * Keeps the verifier's verdicts in a GUID HOB and answers questions about addresses from them.
 * CreateVerifyState makes the record, and FindVerifyState searches the current HOB list for it.
 * RememberChecked adds a verdict, which FindChecked looks up by section address and
 * CheckedDataHolding by a range within the signed data. Entries stand oldest first with no gaps,
 * an order that both eviction and ForgetTemporaryRam preserve.
 */
#include "security/verify_state.h"

#include "core/hob_range.h"
#include "core/mem.h"
#include "pi/section.h"

namespace {

// Written without Address + Length, which could wrap. With base 0x1000 and size 0x100, address
// 0x10F0 and length 0x20 fail because 0xF0 exceeds 0xE0. Length is compared with Size first so
// that the last subtraction cannot wrap.
bool Inside(UINTN Base, UINTN Size, UINTN Address, UINTN Length) {
  return Address >= Base && Length <= Size && Address - Base <= Size - Length;
}

// Whether files may lie in a verified section's data and be trusted by it: a volume image is
// there in place, directly or in a GUID-defined section opened in place. A damaged stream
// counts as one, so that no verdict a file may need is dropped.
bool JudgesFiles(const CheckedSection& Checked) {
  if (Checked.Result != (UINT32)Verdict::Verified) return false;
  const auto* data = reinterpret_cast<const UINT8*>((UINTN)Checked.Data);
  // Padding can carry at past the end: a lone section of 0x15 bytes moves it to 0x18. The first
  // test catches that before the subtraction wraps.
  for (UINT32 at = 0; at < Checked.DataLength && Checked.DataLength - at >= sizeof(EFI_COMMON_SECTION_HEADER);) {
    const auto* section = reinterpret_cast<const EFI_COMMON_SECTION_HEADER*>(data + at);
    const UINT32 size = SectionSize(section);
    // A size under the header's could also keep the walk from advancing.
    if (size < sizeof(EFI_COMMON_SECTION_HEADER) || size > Checked.DataLength - at) return true;
    if (section->Type == EFI_SECTION_FIRMWARE_VOLUME_IMAGE || section->Type == EFI_SECTION_GUID_DEFINED) return true;
    at += (size + 3u) & ~3u;
  }
  return false;
}

}  // namespace

VerifyState* FindVerifyState(const EFI_PEI_SERVICES** PeiServices) {
  VOID* list = nullptr;
  if (EfiError((*PeiServices)->GetHobList(PeiServices, &list))) return nullptr;
  HobRange range = HobRangeOf(list);
  VOID* hob = reinterpret_cast<VOID*>(range.Start);
  if (EfiError(NextGuidHobInRange(range, &gVerifyStateHobGuid, &hob))) return nullptr;
  auto* state = static_cast<VerifyState*>(hob);
  // A HOB shorter than the structure would have its fields read from whatever follows it.
  return state->Header.Header.HobLength >= sizeof(VerifyState) ? state : nullptr;
}

VerifyState* CreateVerifyState(const EFI_PEI_SERVICES** PeiServices, UINT16 HobSize) {
  VOID* hob = nullptr;
  if (HobSize < sizeof(VerifyState) ||
      EfiError((*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_GUID_EXTENSION, HobSize, &hob)))
    return nullptr;
  auto* state = static_cast<VerifyState*>(hob);
  // The generic header that CreateHob filled in is kept; the clearing covers all HobSize bytes
  // after it, including those beyond VerifyState.
  ClearBytes(reinterpret_cast<UINT8*>(state) + sizeof(EFI_HOB_GENERIC_HEADER), HobSize - sizeof(EFI_HOB_GENERIC_HEADER));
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
  const CheckedSection entry = {(UINT32)(UINTN)Section, (UINT32)(UINTN)View.Data, View.DataLength, (UINT32)Result};
  UINT32 count = State->SectionCount < VERIFY_MAX_SECTIONS ? State->SectionCount : VERIFY_MAX_SECTIONS;
  if (count == VERIFY_MAX_SECTIONS) {
    // Full: the oldest entry that only spares a second check makes room; one whose data files
    // are judged by stays.
    UINT32 spare = 0;
    while (spare < count && JudgesFiles(State->Sections[spare])) ++spare;
    if (spare == count) return;
    // Closing the gap keeps the entries in order of age. With 16 entries and spare 2, entries 3 to
    // 15 move to 2 to 14 and the new one goes in at 15.
    for (UINT32 i = spare; i + 1 < count; ++i) State->Sections[i] = State->Sections[i + 1];
    --count;
  }
  State->Sections[count] = entry;
  State->SectionCount = count + 1;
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
    // The search goes on after an unverified match, since a later entry holding the same range may
    // have verified.
    found = &s;
  }
  return found;
}

bool InBootVolume(const VerifyState* State, UINTN Address, UINTN Length) {
  // The zero test matters for empty ranges: Inside accepts length 0 at the base even when the size
  // is 0.
  return State->BootVolumeLength != 0 && Inside(State->BootVolume, State->BootVolumeLength, Address, Length);
}

void ForgetTemporaryRam(VerifyState* State) {
  UINT32 kept = 0;
  for (UINT32 i = 0; i < State->SectionCount && i < VERIFY_MAX_SECTIONS; ++i) {
    const CheckedSection& s = State->Sections[i];
    // One byte is enough here: the section header's address alone decides whether the entry goes.
    if (Inside(State->TemporaryRam, State->TemporaryRamLength, s.Section, 1)) continue;
    // Compacts in place; kept never runs ahead of i, so no entry is overwritten before it is read.
    State->Sections[kept++] = s;
  }
  State->SectionCount = kept;
}
