// What the DXE IPL leaves for the DXE phase: the DXE core's module HOB, the memory-type
// table and the End-of-PEI signal.
#pragma once

#include "pi/guid.h"

// Name of the memory allocation module HOB that describes the loaded DXE core.
PI_GUID(gEfiHobMemoryAllocModuleGuid, 0xF8E21975, 0x0899, 0x4F58, 0xA4, 0xBE, 0x55, 0x25, 0xA9, 0xC6, 0xD7, 0x7A);
// Name of the memory-type HOB and vendor of its variables.
PI_GUID(gEfiMemoryTypeInformationGuid, 0x4C19049F, 0x4137, 0x4DD3, 0x9C, 0x10, 0x8B, 0x97, 0xA8, 0x3F, 0xFD, 0xFA);
PI_GUID(gEfiEndOfPeiSignalPpiGuid, 0x605EA650, 0xC65C, 0x42E1, 0xBA, 0x80, 0x91, 0xA5, 0x2A, 0xB6, 0x18, 0xC6);

// One entry of the memory-type table: pages DXE should keep ready for a memory type.
struct EFI_MEMORY_TYPE_INFORMATION {
  UINT32 Type;
  UINT32 NumberOfPages;
};
static_assert(sizeof(EFI_MEMORY_TYPE_INFORMATION) == 8, "memory type entry");

// The table's end entry carries this type.
#define EfiMaxMemoryType 14u
