// A line of text put together on the stack and reported as the string data of a status code:
// the builder behind the core's debug lines and the security modules' reports, so that every
// line spells numbers, GUIDs and file names the same way. Text past the capacity is cut.
#pragma once

#include "core/mem.h"
#include "core/string_ops.h"
#include "pi/services.h"
#include "pi/status_code_string.h"

// Each capacity in use is compiled once, by an explicit instantiation in the unit that names
// it (and declared extern in its header), so that appends stay calls instead of being copied
// into every caller; the linker keeps only the operations a module uses.
template <UINT32 Capacity>
class TextLine {
 public:
  TextLine& Text(const char* Text);
  TextLine& Chars(const char* Text, UINT32 Count);
  TextLine& Hex32(UINT32 Value);  // 0x and eight digits
  TextLine& Decimal(UINT32 Value);
  // A value that fits 32 bits goes to Decimal; a wider one by repeated subtraction of powers
  // of ten, each found from the one above with the compiler's 64-bit division helper.
  TextLine& Decimal64(UINT64 Value);
  TextLine& Guid(const EFI_GUID& Name);  // registry format
  // The name of the firmware file at FileHandle.
  TextLine& File(const VOID* FileHandle);
  // Reports the line through the services table.
  void Report(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value);

 protected:
  UINT32 Length() const { return Length_; }
  // Ends the text and makes Data carry it; DataSize counts the bytes after Data's header.
  void Describe(EFI_STATUS_CODE_STRING_DATA* Data, UINT16 DataSize);

 private:
  void Put(char c) {
    if (Length_ < Capacity) Buffer_[Length_++] = c;
  }
  void Digits(UINT32 Value, UINT32 Count);
  char Buffer_[Capacity + 1];
  UINT32 Length_ = 0;
};

// The length by one repeated scan, the text by one block copy: no test per character.
template <UINT32 Capacity>
TextLine<Capacity>& TextLine<Capacity>::Text(const char* Text) {
  const UINT8* bytes = reinterpret_cast<const UINT8*>(Text);
  return Chars(Text, (UINT32)StringFindByte(bytes, (UINTN)-1 >> 1, 0));
}

template <UINT32 Capacity>
TextLine<Capacity>& TextLine<Capacity>::Chars(const char* Text, UINT32 Count) {
  const UINT32 room = Capacity - Length_;
  if (Count > room) Count = room;
  StringCopyUp(reinterpret_cast<UINT8*>(Buffer_ + Length_), reinterpret_cast<const UINT8*>(Text), Count);
  Length_ += Count;
  return *this;
}

template <UINT32 Capacity>
void TextLine<Capacity>::Digits(UINT32 Value, UINT32 Count) {
  for (UINT32 i = Count; i-- > 0;) Put("0123456789ABCDEF"[(Value >> (4 * i)) & 0xF]);
}

template <UINT32 Capacity>
TextLine<Capacity>& TextLine<Capacity>::Hex32(UINT32 Value) {
  Text("0x");
  Digits(Value, 8);
  return *this;
}

// The digits put together on the stack, then appended with one copy.
template <UINT32 Capacity>
TextLine<Capacity>& TextLine<Capacity>::Decimal(UINT32 Value) {
  char digits[10];
  UINT32 n = sizeof digits;
  do {
    digits[--n] = (char)('0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  return Chars(digits + n, sizeof digits - n);
}

template <UINT32 Capacity>
TextLine<Capacity>& TextLine<Capacity>::Decimal64(UINT64 Value) {
  if ((Value >> 32) == 0) return Decimal((UINT32)Value);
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

template <UINT32 Capacity>
TextLine<Capacity>& TextLine<Capacity>::Guid(const EFI_GUID& Name) {
  // The registry format's byte order: the three leading fields little-endian, then the eight
  // bytes as they lie; a dash opens the 5th, 7th, 9th and 11th byte. Put in place when the
  // line has room for all 36 characters (it always has but near its end), else cut to it.
  constexpr UINT8 kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  const UINT8* bytes = reinterpret_cast<const UINT8*>(&Name);
  char text[36];
  const bool inPlace = Capacity - Length_ >= sizeof text;
  char* at = inPlace ? Buffer_ + Length_ : text;
  for (UINT32 i = 0; i < 16; ++i) {
    if ((0x550u >> i) & 1) *at++ = '-';
    const UINT8 byte = bytes[kOrder[i]];
    at[0] = "0123456789ABCDEF"[byte >> 4];
    at[1] = "0123456789ABCDEF"[byte & 0xF];
    at += 2;
  }
  if (!inPlace) return Chars(text, sizeof text);
  Length_ += sizeof text;
  return *this;
}

template <UINT32 Capacity>
TextLine<Capacity>& TextLine<Capacity>::File(const VOID* FileHandle) {
  EFI_GUID name;
  // A file header may lie at any address (an extended volume header of odd size): read as
  // bytes, which the compiler does in four loads.
  __builtin_memcpy(&name, FileHandle, sizeof(name));
  return Guid(name);
}

template <UINT32 Capacity>
void TextLine<Capacity>::Describe(EFI_STATUS_CODE_STRING_DATA* Data, UINT16 DataSize) {
  Buffer_[Length_] = 0;
  Data->DataHeader.HeaderSize = sizeof(EFI_STATUS_CODE_DATA);
  Data->DataHeader.Size = DataSize;
  Data->DataHeader.Type = gEfiStatusCodeDataTypeStringGuid;
  Data->StringType = EfiStringAscii;
  Data->String.Hii.Handle = nullptr;
  Data->String.Hii.Token = 0;
  Data->String.Ascii = Buffer_;
}

template <UINT32 Capacity>
void TextLine<Capacity>::Report(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE Type,
                                EFI_STATUS_CODE_VALUE Value) {
  EFI_STATUS_CODE_STRING_DATA data;
  Describe(&data, sizeof(data) - sizeof(EFI_STATUS_CODE_DATA));
  (*PeiServices)->ReportStatusCode(PeiServices, Type, Value, 0, nullptr, &data.DataHeader);
}
