// EFI_PEI_FIRMWARE_VOLUME_INFO_PPI.
#pragma once

#include "pi/guid.h"

// Announces a firmware volume: its format, its location and size, and its parent's names.
struct EFI_PEI_FIRMWARE_VOLUME_INFO_PPI {
  EFI_GUID FvFormat;
  VOID* FvInfo;
  UINT32 FvInfoSize;
  EFI_GUID* ParentFvName;
  EFI_GUID* ParentFileName;
};
// The 16-byte GUID comes first.
static_assert(offsetof(EFI_PEI_FIRMWARE_VOLUME_INFO_PPI, FvInfo) == 0x10, "FvInfo at 0x10");
