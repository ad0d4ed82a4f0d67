// Writes the event log's records, one GUID HOB each (tcg::kEventLogHobGuid), in log order.
#pragma once

#include "pi/services.h"
#include "security/tpm2_algs.h"

namespace tcg {

// The TCG_PCR_EVENT header record: EV_NO_ACTION in PCR 0 whose event is the
// "Spec ID Event03" description of Banks.
//   EFI_SUCCESS, EFI_OUT_OF_RESOURCES (no HOB for it)
EFI_STATUS LogSpecIdEvent(const EFI_PEI_SERVICES** PeiServices, tpm::BankSet Banks);

// A TCG_PCR_EVENT2 record with the digests of Digests.Banks and EventSize bytes of Event.
//   EFI_SUCCESS, EFI_BAD_BUFFER_SIZE (a record too large for a HOB), EFI_OUT_OF_RESOURCES
EFI_STATUS LogEvent(const EFI_PEI_SERVICES** PeiServices, UINT32 Pcr, UINT32 EventType,
                    const tpm::DigestSet& Digests, const VOID* Event, UINT32 EventSize);

// The bytes of the TCG_PCR_EVENT2 record of a digest set: exposed for sizing.
UINT32 Event2Size(tpm::BankSet Banks, UINT32 EventSize);

}  // namespace tcg
