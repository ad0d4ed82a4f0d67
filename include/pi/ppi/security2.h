// EFI_PEI_SECURITY2_PPI.
#pragma once

#include "pi/services.h"

// Lets a platform policy judge a file after its authentication status is known. The policy answers
// twice: through the returned status and through DeferExecution, which asks for the file to be
// held back for now.
struct EFI_PEI_SECURITY2_PPI;
typedef EFI_STATUS(EFIAPI* EFI_PEI_SECURITY_AUTHENTICATION_STATE)(const EFI_PEI_SERVICES** PeiServices,
                                                                 const EFI_PEI_SECURITY2_PPI* This,
                                                                 UINT32 AuthenticationStatus,
                                                                 EFI_PEI_FV_HANDLE FvHandle,
                                                                 EFI_PEI_FILE_HANDLE FileHandle,
                                                                 BOOLEAN* DeferExecution);
struct EFI_PEI_SECURITY2_PPI {
  EFI_PEI_SECURITY_AUTHENTICATION_STATE AuthenticationState;
};
