// The core's debug reports: one line of text, carried as the string data of an
// EFI_DEBUG_CODE report through ReportStatusCode. A board prints them where it likes; one
// without a console pays only for the report.
#pragma once

#include "pi/guid.h"
#include "pi/services.h"
#include "pi/status_code_string.h"

#define SC_CORE_DEBUG (EFI_SOFTWARE_PEI_CORE | EFI_DC_UNSPECIFIED)

// A line being put together on the stack; text past its capacity is cut.
class DebugLine {
 public:
  DebugLine& Text(const char* Text);
  DebugLine& Hex32(UINT32 Value);  // 0x and eight digits
  DebugLine& Decimal(UINT32 Value);
  DebugLine& Guid(const EFI_GUID& Name);  // registry format
  // The name of the firmware file at FileHandle.
  DebugLine& File(EFI_PEI_FILE_HANDLE FileHandle);
  // Reports the line (type EFI_DEBUG_CODE, value SC_CORE_DEBUG).
  void Report(const EFI_PEI_SERVICES** PeiServices);

 private:
  static constexpr UINT32 kCapacity = 127;
  void Put(char c);
  void Digits(UINT32 Value, UINT32 Count);
  char Buffer_[kCapacity + 1];
  UINT32 Length_ = 0;
};
