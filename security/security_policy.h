// The Security2 PPI with the verified-boot policy: a file that JudgeFile does not trust is
// refused (enforce) or only reported (log-only), once per file, naming the file and why.
#pragma once

#include "pi/ppi/security2.h"

extern const EFI_PEI_PPI_DESCRIPTOR gSecurityPolicyPpiDescriptor;

// AuthenticationState: EFI_SUCCESS when the file may run (*DeferExecution untouched);
// EFI_SECURITY_VIOLATION when it may not: it is not trusted in enforce mode, or the
// verifier's state is missing (nothing can be trusted then); EFI_INVALID_PARAMETER for a
// null FileHandle or DeferExecution.
EFI_STATUS EFIAPI AuthenticateFile(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_SECURITY2_PPI* This,
                                   UINT32 AuthenticationStatus, EFI_PEI_FV_HANDLE FvHandle,
                                   EFI_PEI_FILE_HANDLE FileHandle, BOOLEAN* DeferExecution);
