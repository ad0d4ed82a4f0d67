// The verifier PEIM, first in the boot volume's a priori list: it reads its settings, then
// installs the signed-section and CRC32 extraction PPIs and the Security2 policy before any
// other PEIM is dispatched.
#include "core/hob_range.h"
#include "pi/dxe_handoff.h"
#include "pi/hob.h"
#include "security/crc32_section_ppi.h"
#include "security/security_policy.h"
#include "security/signed_section_ppi.h"
#include "security/verify_measure.h"
#include "security/verifier_hob.h"
#include "security/verify_report.h"
#include "security/verify_settings.h"

namespace {

// Declared ahead of its definition because the handlers take the addresses of their entries, and
// the table in turn names the handlers.
extern const EFI_PEI_NOTIFY_DESCRIPTOR kNotifies[2];

// Entries checked in temporary RAM go first, since FindChecked matches by address alone and would
// give an old verdict to new bytes there. The measurement is tried even when state is null.
EFI_STATUS EFIAPI OnMemory(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_NOTIFY_DESCRIPTOR* Descriptor, VOID*) {
  VerifyState* state = StateOfNotify(Descriptor, kNotifyMemory, &kNotifies[kNotifyMemory], PeiServices);
  if (state != nullptr) ForgetTemporaryRam(state);
  TryMeasureVerifySettings(PeiServices, state);
  return EFI_SUCCESS;
}

// Tries to measure the settings again, then reports the totals gathered in the state. With 2
// signatures over 4096 bytes the line starts "verified 2 signatures over 4096 bytes: hashing ".
// Without a state there are no figures, so the line is left out.
EFI_STATUS EFIAPI OnEndOfPei(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_NOTIFY_DESCRIPTOR* Descriptor, VOID*) {
  VerifyState* state = StateOfNotify(Descriptor, kNotifyEndOfPei, &kNotifies[kNotifyEndOfPei], PeiServices);
  TryMeasureVerifySettings(PeiServices, state);
  if (state == nullptr) return EFI_SUCCESS;
  VerifyLine line;
  line.Text("verified ").Decimal64(state->Signatures).Text(" signatures over ").Decimal64(state->VerifiedBytes);
  line.Text(" bytes: hashing ").Decimal64(state->HashInstructions).Text(", RSA ").Decimal64(state->RsaInstructions);
  line.Text(", key checks ").Decimal64(state->KeyInstructions).Text(" instructions");
  line.Report(PeiServices, EFI_DEBUG_CODE, SC_VERIFY_NOTE);
  return EFI_SUCCESS;
}

// The entries must stand at the indexes kNotifyMemory and kNotifyEndOfPei that the handlers use.
// The terminate flag belongs on the last entry alone, as NotifyPpi reads the list up to it.
const EFI_PEI_NOTIFY_DESCRIPTOR kNotifies[2] = {
    {EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK, &gEfiPeiMemoryDiscoveredPpiGuid, OnMemory},
    {EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiEndOfPeiSignalPpiGuid,
     OnEndOfPei}};

// Checked sections in the PEI memory of temporary RAM are forgotten when memory comes.
void NoteTemporaryRam(const EFI_PEI_SERVICES** PeiServices, VerifyState* State) {
  VOID* list = nullptr;
  VOID* ppi = nullptr;
  // Success means memory is already installed, so the hand-off HOB no longer describes temporary
  // RAM. The range then stays zero and ForgetTemporaryRam drops nothing.
  if (!EfiError((*PeiServices)->LocatePpi(PeiServices, &gEfiPeiMemoryDiscoveredPpiGuid, 0, nullptr, &ppi))) return;
  if (EfiError((*PeiServices)->GetHobList(PeiServices, &list))) return;
  const auto* handoff = static_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(list);
  // The hand-off HOB is the first in the list. A bottom of 0x80000 and a top of 0x90000 give a
  // length of 0x10000.
  State->TemporaryRam = (UINT32)handoff->EfiMemoryBottom;
  State->TemporaryRamLength = (UINT32)(handoff->EfiMemoryTop - handoff->EfiMemoryBottom);
}

void NoteSettings(const EFI_PEI_SERVICES** PeiServices, const VerifyState* State) {
  VerifyLine line;
  // With one key and the default policy the line reads "policy enforce, 1 trusted key".
  line.Text(State->Mode == (UINT32)VerifyMode::LogOnly ? "policy log-only" : "policy enforce");
  line.Text(", ").Decimal64(State->KeyCount).Text(State->KeyCount == 1 ? " trusted key" : " trusted keys");
  line.Report(PeiServices, EFI_DEBUG_CODE, SC_VERIFY_NOTE);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI SecurityVerifyEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  EFI_PEI_FV_HANDLE boot = nullptr;
  VerifierHob* hob = CreateVerifierHob(PeiServices, gSignedSectionPpiDescriptor, kNotifies, gMeasureVerifySettingsNotify);
  // A null HOB skips the settings, yet the PPIs are still installed below, from the constant
  // descriptors.
  VerifyState* state = hob != nullptr ? &hob->State : nullptr;
  // Without its state the policy trusts nothing, so a failure here refuses rather than admits.
  if (state != nullptr && !EfiError((*PeiServices)->FfsFindNextVolume(PeiServices, 0, &boot))) {
    // Has to come before NoteSettings, which prints the mode and key count stored here.
    ReadSettings(PeiServices, state, static_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(boot));
    NoteTemporaryRam(PeiServices, state);
    NoteSettings(PeiServices, state);
    (*PeiServices)->NotifyPpi(PeiServices, &hob->Notifies[kNotifyMeasurePpi]);
  }
  (*PeiServices)->InstallPpi(PeiServices, hob != nullptr ? &hob->SignedSectionDescriptor : &gSignedSectionPpiDescriptor);
  (*PeiServices)->InstallPpi(PeiServices, &gCrc32SectionPpiDescriptor);
  (*PeiServices)->NotifyPpi(PeiServices, hob != nullptr ? hob->Notifies : kNotifies);
  return (*PeiServices)->InstallPpi(PeiServices, &gSecurityPolicyPpiDescriptor);
}
