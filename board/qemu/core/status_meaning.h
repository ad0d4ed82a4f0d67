// What the board's log says a status-code value means.
#pragma once

#include "pi/guid.h"
#include "pi/status.h"
#include "pi/status_code.h"

namespace board {

// The meaning of Value for the type byte of CodeType (progress and error codes of the same
// value can mean different things) and its length, or null when the value is not known.
const char* StatusCodeMeaning(EFI_STATUS_CODE_TYPE CodeType, EFI_STATUS_CODE_VALUE Value, UINT32* Length);

// "EFI_NOT_FOUND" for 0x8000000E, or null for a value the meanings file does not name.
const char* StatusValueName(EFI_STATUS Status);
// The PPI's identifier as the sources and the layouts write it ("gEfiPeiStallPpiGuid"), or
// null for one the meanings file does not name.
const char* PpiName(const EFI_GUID& Guid);

}  // namespace board
