// The measured-boot PEIM's status-code reports, each with a line of text: what was measured
// and how a failure went.
#pragma once

#include "core/text_line.h"
#include "pi/services.h"
#include "security/tpm2_commands.h"

extern template class TextLine<119>;  // compiled once, in measure_report.cpp

namespace tcg {

// A line of the measured-boot PEIM's, reported with Report(PeiServices, Type, Value).
using ReportLine = TextLine<119>;

void ReportVolume(const EFI_PEI_SERVICES** PeiServices, const char* Name, UINT32 NameLength, UINTN Base, UINT64 Length);
void ReportBadVolume(const EFI_PEI_SERVICES** PeiServices, UINTN Base, UINT64 Length);
void ReportTpmFailure(const EFI_PEI_SERVICES** PeiServices, const tpm::Result& R, UINT32 Event);
void ReportUnextended(const EFI_PEI_SERVICES** PeiServices, UINT32 Pcr, UINT32 EventType);
// "TPM start failed at <step>: <status> (rc 0x...)".
void ReportStartFailure(const EFI_PEI_SERVICES** PeiServices, const char* Step, const tpm::Result& R);

}  // namespace tcg
