#include "security/verify_report.h"

#include "core/mem.h"
#include "pi/status_code_string.h"

void VerifyLine::Put(char c) {
  if (Length_ < kCapacity) Buffer_[Length_++] = c;
}

VerifyLine& VerifyLine::Text(const char* Text) {
  for (; *Text != 0; ++Text) Put(*Text);
  return *this;
}

void VerifyLine::Digits(UINT32 Value, UINT32 Count) {
  for (UINT32 i = Count; i-- > 0;) Put("0123456789ABCDEF"[(Value >> (4 * i)) & 0xF]);
}

// Digits by repeated subtraction of powers of ten: no 64-bit division helper is needed.
VerifyLine& VerifyLine::Decimal(UINT64 Value) {
  bool started = false;
  for (UINT64 power = 10000000000000000000ull; power != 0; power /= 10) {
    char digit = '0';
    while (Value >= power) {
      Value -= power;
      ++digit;
    }
    if (digit != '0' || started || power == 1) {
      Put(digit);
      started = true;
    }
  }
  return *this;
}

VerifyLine& VerifyLine::Guid(const EFI_GUID& Name) {
  Digits(Name.Data1, 8);
  Put('-');
  Digits(Name.Data2, 4);
  Put('-');
  Digits(Name.Data3, 4);
  Put('-');
  for (UINT32 i = 0; i < 8; ++i) {
    if (i == 2) Put('-');
    Digits(Name.Data4[i], 2);
  }
  return *this;
}

VerifyLine& VerifyLine::File(const VOID* FileHandle) {
  EFI_GUID name;
  CopyMem(&name, const_cast<VOID*>(FileHandle), sizeof(name));
  return Guid(name);
}

void VerifyLine::Report(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE Type,
                        EFI_STATUS_CODE_VALUE Value) {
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
