// RegisterTablePpi: tables of read-modify-write changes to PCI configuration registers, applied
// through the PCI configuration PPI. Base addresses use that PPI's address encoding; an entry's
// Offset is added to them.
#pragma once

#include "pi/services.h"

PI_GUID(gRegisterTablePpiGuid, 0x97F91E78, 0xEA12, 0x4EA6, 0xB7, 0xB3, 0x7B, 0x06, 0x78, 0xC2, 0x86, 0x73);

#pragma pack(push, 1)
// register = (register AND KeepMask) OR SetBits, one byte.
struct ByteRegisterEntry {
  UINT8 Offset;
  UINT8 KeepMask;
  UINT8 SetBits;
};
#pragma pack(pop)
static_assert(sizeof(ByteRegisterEntry) == 3, "byte entries are 3 bytes");

// register = (register AND NOT ClearBits) OR SetBits, at the table's width.
struct RegisterEntry {
  UINT8 Offset;
  UINT8 Unused[3];
  UINT32 ClearBits;
  UINT32 SetBits;
};
static_assert(sizeof(RegisterEntry) == 12 && offsetof(RegisterEntry, ClearBits) == 4 &&
                  offsetof(RegisterEntry, SetBits) == 8,
              "register entries are 12 bytes");

struct RegisterTablePpi;

typedef EFI_STATUS(EFIAPI* REGISTER_TABLE_PROGRAM_BYTES)(const EFI_PEI_SERVICES** PeiServices,
                                                        const RegisterTablePpi* This, VOID* Unused, UINT64 Base,
                                                        const ByteRegisterEntry* Table, UINT16 Count);
typedef EFI_STATUS(EFIAPI* REGISTER_TABLE_PROGRAM)(const EFI_PEI_SERVICES** PeiServices, const RegisterTablePpi* This,
                                                  VOID* Unused, UINT64 Base, const RegisterEntry* Table,
                                                  UINT16 Count, UINT32 Width);

struct RegisterTablePpi {
  REGISTER_TABLE_PROGRAM_BYTES ProgramByteRegisters;
  REGISTER_TABLE_PROGRAM ProgramRegisters;
};
