/*
 * Measures the policy text and then the key list into one PCR through the measurement PPI. The
 * notification callback and direct calls both end in TryMeasureVerifySettings, and
 * SettingsMeasured in the shared state keeps them from measuring twice. An attempt that finds no
 * PPI or no started TPM leaves that flag clear, so a later call can still succeed.
 */
#include "security/verify_measure.h"

#include "security/measure_ppi.h"
#include "security/tcg_event_log.h"
#include "security/verifier_hob.h"

namespace {

constexpr UINT32 kPolicyPcr = 7;
constexpr char kEnforce[] = "enforce";
constexpr char kPolicyEvent[] = "verified boot policy";
constexpr char kKeysEvent[] = "verified boot trusted keys (SHA-256 of each modulus)";

// No TPM, or a TPM that failed: the measured-boot PEIM records that itself; the policy holds.
void Measure(const EFI_PEI_SERVICES** PeiServices, const MEASURE_PPI* measure, VerifyState* state) {
  const VOID* policy = reinterpret_cast<const VOID*>((UINTN)state->PolicyText);
  UINT32 policyLength = state->PolicyTextLength;
  // The default is measured without its terminating zero, 7 bytes, as a policy file holding just
  // that word would be.
  if (policy == nullptr) policy = kEnforce, policyLength = sizeof kEnforce - 1;  // no file: the default
  EFI_STATUS status = measure->MeasureBlob(PeiServices, kPolicyPcr, tcg::EV_PLATFORM_CONFIG_FLAGS, policy,
                                           policyLength, kPolicyEvent, sizeof kPolicyEvent - 1);
  if (status == EFI_NOT_STARTED) return;  // no TPM in use yet (or at all): tried again later
  // Set for every status but EFI_NOT_STARTED, errors included: a repeated extend would change the
  // PCR value, so a failed measurement is not tried again.
  state->SettingsMeasured = 1;
  // The keys come second on every path; a PCR's value depends on the order of its extends. Three
  // keys make 96 bytes.
  measure->MeasureBlob(PeiServices, kPolicyPcr, tcg::EV_PLATFORM_CONFIG_FLAGS,
                       reinterpret_cast<const VOID*>((UINTN)state->KeyHashes), state->KeyCount * KEY_HASH_BYTES,
                       kKeysEvent, sizeof kKeysEvent - 1);
}

EFI_STATUS EFIAPI OnMeasurePpi(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_NOTIFY_DESCRIPTOR* Descriptor, VOID*) {
  // The flash descriptor's address goes along so that StateOfNotify can tell a call through it
  // from one through the HOB's copy.
  TryMeasureVerifySettings(PeiServices,
                           StateOfNotify(Descriptor, kNotifyMeasurePpi, &gMeasureVerifySettingsNotify, PeiServices));
  return EFI_SUCCESS;
}

}  // namespace

const EFI_PEI_NOTIFY_DESCRIPTOR gMeasureVerifySettingsNotify = {
    EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gMeasurePpiGuid, OnMeasurePpi};

void TryMeasureVerifySettings(const EFI_PEI_SERVICES** PeiServices, VerifyState* state) {
  VOID* ppi = nullptr;
  if (state == nullptr || state->SettingsMeasured ||
      EfiError((*PeiServices)->LocatePpi(PeiServices, &gMeasurePpiGuid, 0, nullptr, &ppi)))
    return;
  Measure(PeiServices, static_cast<const MEASURE_PPI*>(ppi), state);
}
