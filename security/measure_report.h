// The measured-boot PEIM's status-code reports, each with a line of text: what was measured
// and how a failure went.
#pragma once

#include "pi/services.h"
#include "security/tpm2_commands.h"

namespace tcg {

// A line being put together on the stack; text past its capacity is cut.
class ReportLine {
 public:
  ReportLine& Text(const char* Text);
  ReportLine& Chars(const char* Text, UINT32 Count);
  ReportLine& Hex(UINT32 Value);  // 0x and eight digits
  ReportLine& Decimal(UINT32 Value);
  void Report(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value);

 private:
  static constexpr UINT32 kCapacity = 119;
  void Put(char c) {
    if (Length_ < kCapacity) Buffer_[Length_++] = c;
  }
  char Buffer_[kCapacity + 1];
  UINT32 Length_ = 0;
};

void ReportVolume(const EFI_PEI_SERVICES** PeiServices, const char* Name, UINT32 NameLength, UINTN Base, UINT64 Length);
void ReportBadVolume(const EFI_PEI_SERVICES** PeiServices, UINTN Base, UINT64 Length);
void ReportTpmFailure(const EFI_PEI_SERVICES** PeiServices, const tpm::Result& R, UINT32 Event);
void ReportUnextended(const EFI_PEI_SERVICES** PeiServices, UINT32 Pcr, UINT32 EventType);
// "TPM start failed at <step>: <status> (rc 0x...)".
void ReportStartFailure(const EFI_PEI_SERVICES** PeiServices, const char* Step, const tpm::Result& R);

}  // namespace tcg
