/*
 * Turns events of the measured-boot PEIM into status codes that each carry one line of text. The
 * functions share one pattern: a temporary ReportLine collects fixed text and values in reading
 * order, and Report at the end of the chain sends it with a severity and a code. Nothing is kept
 * between calls and nothing is returned to the caller.
 */
#include "security/measure_report.h"

#include "security/measure_codes.h"

// The measured-boot PEIM's lines, for all of its units.
template class TextLine<119>;

namespace tcg {

// Name is taken by NameLength, not up to a terminator. Only the low 32 bits of Base and Length are
// printed.
void ReportVolume(const EFI_PEI_SERVICES** PeiServices, const char* Name, UINT32 NameLength, UINTN Base, UINT64 Length) {
  ReportLine()
      .Text("measure: PCR 0 volume ")
      .Chars(Name, NameLength)
      .Text(" ")
      .Hex32((UINT32)Base)
      .Text("+")
      .Hex32((UINT32)Length)
      .Report(PeiServices, EFI_DEBUG_CODE, SC_MEASURE_DEBUG);
}

void ReportBadVolume(const EFI_PEI_SERVICES** PeiServices, UINTN Base, UINT64 Length) {
  // The length goes out as two halves, high first: 0x100001000 gives 1, then 0x1000.
  ReportLine()
      .Text("no volume at ")
      .Hex32((UINT32)Base)
      .Text("+")
      .Hex32((UINT32)(Length >> 32))
      .Hex32((UINT32)Length)
      .Text(": announced range not measurable")
      .Report(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MINOR, SC_VOLUME_NOT_MEASURABLE);
}

// The separators are only announced here; nothing is extended. The rc is 0 when no error code came
// from the TPM itself, as with a malformed response.
void ReportTpmFailure(const EFI_PEI_SERVICES** PeiServices, const tpm::Result& R, UINT32 Event) {
  ReportLine()
      .Text("TPM failed at event ")
      .Decimal(Event)
      .Text(": ")
      .Text(tpm::StatusName(R.Code))
      .Text(" (rc ")
      .Hex32(R.ResponseCode)
      .Text("); error separators into PCRs 0-7")
      .Report(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MAJOR, SC_TPM_EXTEND_FAILED);
}

void ReportUnextended(const EFI_PEI_SERVICES** PeiServices, UINT32 Pcr, UINT32 EventType) {
  ReportLine()
      .Text("logged, not extended (the TPM failed): PCR ")
      .Decimal(Pcr)
      .Text(" event type ")
      .Hex32(EventType)
      .Report(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MAJOR, SC_MEASUREMENT_UNEXTENDED);
}

void ReportStartFailure(const EFI_PEI_SERVICES** PeiServices, const char* Step, const tpm::Result& R) {
  ReportLine()
      .Text("TPM not used, ")
      .Text(Step)
      .Text(" failed: ")
      .Text(tpm::StatusName(R.Code))
      .Text(" (rc ")
      .Hex32(R.ResponseCode)
      .Text("); the boot goes on unmeasured")
      .Report(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MAJOR, SC_TPM_START_FAILED);
}

}  // namespace tcg
