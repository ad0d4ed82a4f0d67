// The board PPIs through which the Super I/O set-up learns the board variant. Both come from
// other modules of the platform; only what is called here is spelled out.
#pragma once

#include "pi/services.h"

// Installed once the variant can be read; its content is not used.
PI_GUID(gBoardVariantReadyPpiGuid, 0xF9D28DE4, 0x3D32, 0x46BE, 0xA5, 0xAD, 0x34, 0x8B, 0xA3, 0x7E, 0xAA, 0x8C);
// Reads board settings by GUID.
PI_GUID(gBoardSettingsPpiGuid, 0x3F2C1BFD, 0x1553, 0x4F82, 0x8A, 0x3D, 0xBF, 0xBF, 0x05, 0x4B, 0xB8, 0x28);
// The setting that holds the board variant byte.
PI_GUID(gBoardVariantSettingGuid, 0x9C8F2A77, 0x37E7, 0x4BB7, 0xBC, 0x41, 0xCF, 0xFF, 0x47, 0x23, 0x71, 0x97);

struct BOARD_SETTINGS_PPI;

// Fills Size bytes at Value with the setting named Setting.
typedef EFI_STATUS(EFIAPI* BOARD_GET_SETTING)(const BOARD_SETTINGS_PPI* This, const EFI_GUID* Setting, UINT32 Size,
                                              VOID* Value);

struct BOARD_SETTINGS_PPI {
  VOID* Reserved;  // the first member belongs to the board and is not called here
  BOARD_GET_SETTING GetSetting;
};

#if defined(__i386__)
static_assert(offsetof(BOARD_SETTINGS_PPI, GetSetting) == 4, "the second member");
#endif
