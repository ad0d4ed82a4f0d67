// The record SEC hands to the core.
#pragma once

#include "pi/base.h"

// Passes the core its starting resources as base and size pairs: boot firmware volume, temporary
// RAM, the part of it for PEI use, and the stack.
struct EFI_SEC_PEI_HAND_OFF {
  UINT16 DataSize;
  VOID* BootFirmwareVolumeBase;
  UINTN BootFirmwareVolumeSize;
  VOID* TemporaryRamBase;
  UINTN TemporaryRamSize;
  VOID* PeiTemporaryRamBase;
  UINTN PeiTemporaryRamSize;
  VOID* StackBase;
  UINTN StackSize;
};
#if defined(__i386__)
static_assert(offsetof(EFI_SEC_PEI_HAND_OFF, BootFirmwareVolumeBase) == 4, "BFV base at 4");
static_assert(offsetof(EFI_SEC_PEI_HAND_OFF, PeiTemporaryRamBase) == 0x14, "PEI temp RAM at 0x14");
static_assert(offsetof(EFI_SEC_PEI_HAND_OFF, PeiTemporaryRamSize) == 0x18, "PEI temp RAM size at 0x18");
// Two bytes of padding follow DataSize, so 4 + 8 * 4 = 36 bytes.
static_assert(sizeof(EFI_SEC_PEI_HAND_OFF) == 0x24, "hand-off record");
#endif
