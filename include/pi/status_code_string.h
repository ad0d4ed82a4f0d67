// String data of a status-code report (EFI_STATUS_CODE_STRING_DATA): the record a debug
// code carries its text in.
#pragma once

#include "pi/guid.h"
#include "pi/status_code.h"

PI_GUID(gEfiStatusCodeDataTypeStringGuid, 0x92D11080, 0x496F, 0x4D95, 0xBE, 0x7E, 0x03, 0x74, 0x88, 0x38, 0x2B, 0x0A);

typedef UINT32 EFI_STRING_TYPE;
#define EfiStringAscii 0u
#define EfiStringUnicode 1u
#define EfiStringToken 2u

struct EFI_STATUS_CODE_STRING_TOKEN {
  VOID* Handle;
  UINT16 Token;
};

union EFI_STATUS_CODE_STRING {
  const CHAR8* Ascii;
  const CHAR16* Unicode;
  EFI_STATUS_CODE_STRING_TOKEN Hii;
};

struct EFI_STATUS_CODE_STRING_DATA {
  EFI_STATUS_CODE_DATA DataHeader;
  EFI_STRING_TYPE StringType;
  EFI_STATUS_CODE_STRING String;
};
static_assert(sizeof(EFI_STATUS_CODE_STRING_DATA) == 32, "string data: 20-byte header, type, 8-byte union");
static_assert(offsetof(EFI_STATUS_CODE_STRING_DATA, String) == 24, "string follows its type");

// The PEI core's debug codes: class software, subclass PEI core, operation unspecified.
#define EFI_SOFTWARE_PEI_CORE 0x03020000u
#define EFI_DC_UNSPECIFIED 0x00000000u
