// The CMOS HOB: the CMOS services' tables, flags and checksum handed to later phases. A GUID
// HOB of fixed size whose rooms are sized for this platform's tables.
#pragma once

#include "pi/hob.h"

// D5367802-B873-4C0F-B544-31B7CCF5C555
PI_GUID(gCmosHobGuid, 0xD5367802, 0xB873, 0x4C0F, 0xB5, 0x44, 0x31, 0xB7, 0xCC, 0xF5, 0xC5, 0x55);

#define CMOS_HOB_TOKEN_ROOM 13
// The memory image: the default table's entries, then one entry per reserved register.
#define CMOS_HOB_IMAGE_ROOM 82
#define CMOS_HOB_PRESERVED_ROOM 77
#define CMOS_HOB_RESERVED_ROOM 13

#pragma pack(push, 1)
struct CmosHob {
  EFI_HOB_GUID_TYPE Header;  // HobType EFI_HOB_TYPE_GUID_EXTENSION, HobLength 0x19C
  UINT32 Flags;              // the CMOS services' flag word, kept in step
  UINT16 Checksum;           // the last checksum computed or written
  UINT16 FirstRegister;
  UINT16 LastRegister;
  UINT16 TokenCount;
  UINT16 TokenTable[CMOS_HOB_TOKEN_ROOM];
  UINT16 DefaultCount;
  UINT16 DefaultTable[CMOS_HOB_IMAGE_ROOM];
  UINT16 PreservedCount;
  UINT16 PreservedList[CMOS_HOB_PRESERVED_ROOM];
  UINT16 ReservedCount;
  UINT16 ReservedList[CMOS_HOB_RESERVED_ROOM];
};
#pragma pack(pop)

static_assert(sizeof(CmosHob) == 0x19C, "the CMOS HOB is 412 bytes");
static_assert(offsetof(CmosHob, Flags) == 0x18, "Flags");
static_assert(offsetof(CmosHob, Checksum) == 0x1C, "Checksum");
static_assert(offsetof(CmosHob, FirstRegister) == 0x1E, "FirstRegister");
static_assert(offsetof(CmosHob, LastRegister) == 0x20, "LastRegister");
static_assert(offsetof(CmosHob, TokenCount) == 0x22, "TokenCount");
static_assert(offsetof(CmosHob, TokenTable) == 0x24, "TokenTable");
static_assert(offsetof(CmosHob, DefaultCount) == 0x3E, "DefaultCount");
static_assert(offsetof(CmosHob, DefaultTable) == 0x40, "DefaultTable");
static_assert(offsetof(CmosHob, PreservedCount) == 0xE4, "PreservedCount");
static_assert(offsetof(CmosHob, PreservedList) == 0xE6, "PreservedList");
static_assert(offsetof(CmosHob, ReservedCount) == 0x180, "ReservedCount");
static_assert(offsetof(CmosHob, ReservedList) == 0x182, "ReservedList");
