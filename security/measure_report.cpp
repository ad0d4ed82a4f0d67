#include "security/measure_report.h"

#include "pi/status_code_string.h"
#include "security/measure_codes.h"

namespace tcg {

ReportLine& ReportLine::Text(const char* Text) {
  for (; *Text != 0; ++Text) Put(*Text);
  return *this;
}

ReportLine& ReportLine::Chars(const char* Text, UINT32 Count) {
  for (UINT32 i = 0; i < Count; ++i) Put(Text[i]);
  return *this;
}

ReportLine& ReportLine::Hex(UINT32 Value) {
  Text("0x");
  for (UINT32 i = 8; i-- > 0;) Put("0123456789ABCDEF"[(Value >> (4 * i)) & 0xF]);
  return *this;
}

ReportLine& ReportLine::Decimal(UINT32 Value) {
  char digits[10];
  UINT32 n = 0;
  do {
    digits[n++] = (char)('0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  while (n > 0) Put(digits[--n]);
  return *this;
}

void ReportLine::Report(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value) {
  Buffer_[Length_] = 0;
  EFI_STATUS_CODE_STRING_DATA data;
  data.DataHeader.HeaderSize = sizeof(EFI_STATUS_CODE_DATA);
  data.DataHeader.Size = sizeof(data) - sizeof(EFI_STATUS_CODE_DATA);
  data.DataHeader.Type = gEfiStatusCodeDataTypeStringGuid;
  data.StringType = EfiStringAscii;
  data.String.Hii.Handle = nullptr;
  data.String.Hii.Token = 0;
  data.String.Ascii = Buffer_;
  (*PeiServices)->ReportStatusCode(PeiServices, Type, Value, 0, nullptr, &data.DataHeader);
}

void ReportVolume(const EFI_PEI_SERVICES** PeiServices, const char* Name, UINT32 NameLength, UINTN Base, UINT64 Length) {
  ReportLine()
      .Text("measure: PCR 0 volume ")
      .Chars(Name, NameLength)
      .Text(" ")
      .Hex((UINT32)Base)
      .Text("+")
      .Hex((UINT32)Length)
      .Report(PeiServices, EFI_DEBUG_CODE, SC_MEASURE_DEBUG);
}

void ReportBadVolume(const EFI_PEI_SERVICES** PeiServices, UINTN Base, UINT64 Length) {
  ReportLine()
      .Text("no volume at ")
      .Hex((UINT32)Base)
      .Text("+")
      .Hex((UINT32)(Length >> 32))
      .Hex((UINT32)Length)
      .Text(": announced range not measurable")
      .Report(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MINOR, SC_VOLUME_NOT_MEASURABLE);
}

void ReportTpmFailure(const EFI_PEI_SERVICES** PeiServices, const tpm::Result& R, UINT32 Event) {
  ReportLine()
      .Text("TPM failed at event ")
      .Decimal(Event)
      .Text(": ")
      .Text(tpm::StatusName(R.Code))
      .Text(" (rc ")
      .Hex(R.ResponseCode)
      .Text("); error separators into PCRs 0-7")
      .Report(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MAJOR, SC_TPM_EXTEND_FAILED);
}

void ReportUnextended(const EFI_PEI_SERVICES** PeiServices, UINT32 Pcr, UINT32 EventType) {
  ReportLine()
      .Text("logged, not extended (the TPM failed): PCR ")
      .Decimal(Pcr)
      .Text(" event type ")
      .Hex(EventType)
      .Report(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MAJOR, SC_MEASUREMENT_UNEXTENDED);
}

void ReportStartFailure(const EFI_PEI_SERVICES** PeiServices, const char* Step, const tpm::Result& R) {
  ReportLine()
      .Text("TPM not used, ")
      .Text(Step)
      .Text(" failed: ")
      .Text(tpm::StatusName(R.Code))
      .Text(" (rc ")
      .Hex(R.ResponseCode)
      .Text("); the boot goes on unmeasured")
      .Report(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MAJOR, SC_TPM_START_FAILED);
}

}  // namespace tcg
