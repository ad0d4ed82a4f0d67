/*
 * Decides whether a firmware file may run and publishes that decision as a PPI. AuthenticateFile
 * fetches the verifier's state, lets JudgeFile judge the file and turns the judgement into a
 * status according to the mode. The same state holds the list of files already refused, so later
 * passes do not repeat a report for a listed file.
 */
#include "security/security_policy.h"

#include "security/file_policy.h"
#include "security/signed_section_ppi.h"
#include "security/verifier_hob.h"
#include "security/verify_report.h"

namespace {

constexpr EFI_PEI_SECURITY2_PPI kSecurityPolicyPpi = {AuthenticateFile};

// A refused PEIM is asked about again in every later pass; it is reported the first time.
bool FirstRefusal(VerifyState* State, const VOID* File) {
  // Files are told apart by the low 32 bits of their address, not by name.
  const UINT32 at = (UINT32)(UINTN)File;
  for (UINT32 i = 0; i < State->RefusedCount && i < VERIFY_MAX_REFUSED; ++i) {
    if (State->Refused[i] == at) return false;
  }
  // With the table full a new file is not recorded, so it counts as a first refusal each time.
  if (State->RefusedCount < VERIFY_MAX_REFUSED) State->Refused[State->RefusedCount++] = at;
  return true;
}

void ReportUntrusted(const EFI_PEI_SERVICES** PeiServices, const VOID* File, const char* Reason, bool LogOnly) {
  VerifyLine line;
  line.Text("file ").File(File).Text(LogOnly ? " runs unverified (log-only policy): " : " refused: ").Text(Reason);
  line.Report(PeiServices, EFI_ERROR_CODE | (LogOnly ? EFI_ERROR_MINOR : EFI_ERROR_MAJOR),
              LogOnly ? SC_VERIFY_LOG_ONLY : SC_VERIFY_REFUSED);
}

}  // namespace

const EFI_PEI_PPI_DESCRIPTOR gSecurityPolicyPpiDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiSecurity2PpiGuid,
    const_cast<EFI_PEI_SECURITY2_PPI*>(&kSecurityPolicyPpi)};

EFI_STATUS EFIAPI AuthenticateFile(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_SECURITY2_PPI*, UINT32,
                                   EFI_PEI_FV_HANDLE, EFI_PEI_FILE_HANDLE FileHandle, BOOLEAN* DeferExecution) {
  if (FileHandle == nullptr || DeferExecution == nullptr) return EFI_INVALID_PARAMETER;
  VerifyState* state = StateOfInstalledPpi(PeiServices, gSignedSectionPpiDescriptor);
  // The mode is part of the state, so without it log-only cannot apply either.
  if (state == nullptr) return EFI_SECURITY_VIOLATION;
  FileJudgement judged = JudgeFile(state, FileHandle);
  if (judged.Trusted) return EFI_SUCCESS;
  const bool logOnly = state->Mode == (UINT32)VerifyMode::LogOnly;
  // FirstRefusal also records the file, so it must run just once per refusal.
  if (FirstRefusal(state, FileHandle)) ReportUntrusted(PeiServices, FileHandle, judged.Reason, logOnly);
  return logOnly ? EFI_SUCCESS : EFI_SECURITY_VIOLATION;
}
