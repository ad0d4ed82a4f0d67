// The verifier's reports: one line of text carried as the string data of a status code, so
// that the board's console shows which file was refused and why.
#pragma once

#include "pi/services.h"
#include "pi/status_code.h"

// Error codes (PEI module subclass, OEM range) and the debug code of the verifier's notes.
#define SC_VERIFY_NOTE 0x03038180u         // debug: settings, figures
#define SC_VERIFY_REFUSED 0x03038181u      // major error: a file may not run; it stays pending
#define SC_VERIFY_LOG_ONLY 0x03038182u     // minor error: a file that would be refused runs (log-only)
#define SC_VERIFY_NO_KEYS 0x03038183u      // major error: no usable trusted-keys file
#define SC_VERIFY_BAD_POLICY 0x03038184u   // minor error: a policy file that names no policy (enforced)

class VerifyLine {
 public:
  VerifyLine& Text(const char* Text);
  VerifyLine& Decimal(UINT64 Value);
  VerifyLine& Guid(const EFI_GUID& Name);
  // The name of the firmware file at FileHandle.
  VerifyLine& File(const VOID* FileHandle);
  void Report(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value);

 private:
  static constexpr UINT32 kCapacity = 127;
  void Put(char c);
  void Digits(UINT32 Value, UINT32 Count);
  char Buffer_[kCapacity + 1];
  UINT32 Length_ = 0;
};
