// What the board's log says a status-code value means.
#pragma once

#include "pi/status_code.h"

namespace board {

// The meaning of Value for the type byte of CodeType (progress and error codes of the same
// value can mean different things), or null when the value is not known.
const char* StatusCodeMeaning(EFI_STATUS_CODE_TYPE CodeType, EFI_STATUS_CODE_VALUE Value);

// "progress", "error", "debug", or null for another type byte.
const char* StatusCodeTypeName(EFI_STATUS_CODE_TYPE CodeType);
// "minor", "major", "unrecovered", "uncontained", or null when there is no severity or an
// unnamed one.
const char* StatusCodeSeverityName(EFI_STATUS_CODE_TYPE CodeType);

}  // namespace board
