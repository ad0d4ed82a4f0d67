/*
 * Builds a line of text in a fixed buffer and sends it as a string status code. The formatting
 * methods append through Put, and most return the line so that calls can be chained, ending in
 * Report. Report does not empty the line, so text added later follows what was already sent.
 */
#include "core/debug_report.h"

#include "core/mem.h"
#include "core/status_services.h"

void DebugLine::Put(char c) {
  // Stops at 127 characters, which keeps the last byte of the buffer free for Report's terminator.
  if (Length_ < kCapacity) Buffer_[Length_++] = c;
}

DebugLine& DebugLine::Text(const char* Text) {
  for (; *Text != 0; ++Text) Put(*Text);
  return *this;
}

void DebugLine::Digits(UINT32 Value, UINT32 Count) {
  // Highest digit first, with leading zeros: 0x2F with Count 4 gives 002F. Count may be at most 8,
  // the digits of a UINT32.
  for (UINT32 i = Count; i-- > 0;) Put("0123456789ABCDEF"[(Value >> (4 * i)) & 0xF]);
}

DebugLine& DebugLine::Hex32(UINT32 Value) {
  Text("0x");
  Digits(Value, 8);
  return *this;
}

DebugLine& DebugLine::Decimal(UINT32 Value) {
  // Ten digits hold the largest UINT32, 4294967295. They come out lowest first and are put in
  // reverse; the do loop lets 0 print one digit.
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

DebugLine& DebugLine::File(EFI_PEI_FILE_HANDLE FileHandle) {
  EFI_GUID name;
  // A file header may lie at any address (an extended volume header of odd size).
  CopyMem(&name, const_cast<VOID*>(FileHandle), sizeof(name));
  return Guid(name);
}

void DebugLine::Report(const EFI_PEI_SERVICES** PeiServices) {
  Buffer_[Length_] = 0;
  EFI_STATUS_CODE_STRING_DATA data;
  data.DataHeader.HeaderSize = sizeof(EFI_STATUS_CODE_DATA);
  // Size counts what follows the header, not the header itself.
  data.DataHeader.Size = sizeof(data) - sizeof(EFI_STATUS_CODE_DATA);
  data.DataHeader.Type = gEfiStatusCodeDataTypeStringGuid;
  data.StringType = EfiStringAscii;
  data.String.Hii.Handle = nullptr;
  data.String.Hii.Token = 0;
  // Points into this object, so the text lasts no longer than the DebugLine does.
  data.String.Ascii = Buffer_;
  ReportStatusCode(PeiServices, EFI_DEBUG_CODE, SC_CORE_DEBUG, 0, nullptr, &data.DataHeader);
}
