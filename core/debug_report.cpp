#include "core/debug_report.h"

#include "core/mem.h"
#include "core/status_services.h"

void DebugLine::Put(char c) {
  if (Length_ < kCapacity) Buffer_[Length_++] = c;
}

DebugLine& DebugLine::Text(const char* Text) {
  for (; *Text != 0; ++Text) Put(*Text);
  return *this;
}

void DebugLine::Digits(UINT32 Value, UINT32 Count) {
  for (UINT32 i = Count; i-- > 0;) Put("0123456789ABCDEF"[(Value >> (4 * i)) & 0xF]);
}

DebugLine& DebugLine::Hex32(UINT32 Value) {
  Text("0x");
  Digits(Value, 8);
  return *this;
}

DebugLine& DebugLine::Decimal(UINT32 Value) {
  char digits[10];
  UINT32 n = 0;
  do {
    digits[n++] = (char)('0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  while (n > 0) Put(digits[--n]);
  return *this;
}

DebugLine& DebugLine::Guid(const EFI_GUID& Name) {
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

void DebugLine::Mark(DebugMarkKind Kind, const VOID* What, UINT32 Value) {
  if (MarkCount_ < CORE_DEBUG_MARKS) Marks_[MarkCount_++] = {(UINT8)Length_, Kind, What, Value};
}

DebugLine& DebugLine::File(EFI_PEI_FILE_HANDLE FileHandle) {
  EFI_GUID name;
  // A file header may lie at any address (an extended volume header of odd size).
  CopyMem(&name, const_cast<VOID*>(FileHandle), sizeof(name));
  Guid(name);
  Mark(DebugMarkKind::File, FileHandle, 0);
  return *this;
}

DebugLine& DebugLine::Ppi(const EFI_GUID& Name) {
  Guid(Name);
  Mark(DebugMarkKind::Ppi, &Name, 0);
  return *this;
}

DebugLine& DebugLine::Status(EFI_STATUS Value) {
  Hex32((UINT32)Value);
  Mark(DebugMarkKind::Status, nullptr, (UINT32)Value);
  return *this;
}

void DebugLine::Report(const EFI_PEI_SERVICES** PeiServices) {
  Buffer_[Length_] = 0;
  CoreDebugData data;
  data.Line.DataHeader.HeaderSize = sizeof(EFI_STATUS_CODE_DATA);
  data.Line.DataHeader.Size = sizeof(data) - sizeof(EFI_STATUS_CODE_DATA);
  data.Line.DataHeader.Type = gEfiStatusCodeDataTypeStringGuid;
  data.Line.StringType = EfiStringAscii;
  data.Line.String.Hii.Handle = nullptr;
  data.Line.String.Hii.Token = 0;
  data.Line.String.Ascii = Buffer_;
  data.MarkCount = MarkCount_;
  for (UINT32 i = 0; i < MarkCount_; ++i) data.Marks[i] = Marks_[i];
  ReportStatusCode(PeiServices, EFI_DEBUG_CODE, SC_CORE_DEBUG, 0, nullptr, &data.Line.DataHeader);
}
