// The listener behind error HOBs and beep patterns.
#include "platform/error_beep.h"

#include "pi/hob.h"
#include "platform/beep_pattern.h"

namespace status_code {
namespace {

// Records severe reports and sounds their beeps. ErrorBeepListener tests these two top bits of the
// code type to decide on a HOB, then offers the value to the beep player whatever the severity.
constexpr UINT32 kErrorSeverityBits = 0xC0000000u;

void RecordError(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE CodeType,
                 EFI_STATUS_CODE_VALUE Value) {
  VOID* hob = nullptr;
  EFI_STATUS status =
      (*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_GUID_EXTENSION, sizeof(ErrorStatusCodeHob), &hob);
  if (EfiError(status) || !hob) return;
  ErrorStatusCodeHob* record = static_cast<ErrorStatusCodeHob*>(hob);
  // CreateHob has set the HOB's type and length; the GUID and the payload are left to fill in.
  record->Header.Name = gErrorStatusCodeHobGuid;
  record->CodeType = CodeType;
  record->Value = Value;
}

}  // namespace

EFI_STATUS EFIAPI ErrorBeepListener(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE CodeType,
                                    EFI_STATUS_CODE_VALUE Value, UINT32, const EFI_GUID*,
                                    const EFI_STATUS_CODE_DATA*) {
  // Recording comes first because an endless pattern never returns from PlayBeepPattern.
  if (CodeType & kErrorSeverityBits) RecordError(PeiServices, CodeType, Value);
  PlayBeepPattern(PeiServices, Value);
  return EFI_SUCCESS;
}

}  // namespace status_code
