// Stall PPI lookup for the beep patterns.
#include "platform/stall_delay.h"

#include "pi/ppi/stall.h"

namespace status_code {

void StallMicroseconds(const EFI_PEI_SERVICES** PeiServices, UINT32 Microseconds) {
  EFI_PEI_PPI_DESCRIPTOR* descriptor = nullptr;
  VOID* ppi = nullptr;
  // Instance 0 asks for the first Stall PPI in the database.
  EFI_STATUS status = (*PeiServices)->LocatePpi(PeiServices, &gEfiPeiStallPpiGuid, 0, &descriptor, &ppi);
  // The caller gets no status, so a beep pattern runs on without its pauses when the lookup fails.
  if (EfiError(status) || !ppi) return;
  const EFI_PEI_STALL_PPI* stall = static_cast<const EFI_PEI_STALL_PPI*>(ppi);
  stall->Stall(PeiServices, stall, Microseconds);
}

}  // namespace status_code
