// The power-management status HOB: the PM1 status register as this boot found it, for the
// phases after PEI.
#pragma once

#include "pi/hob.h"
#include "pi/services.h"

PI_GUID(gPmStatusHobGuid, 0x8722DB40, 0xE264, 0x4153, 0xA7, 0xF4, 0x0E, 0x7D, 0xD5, 0xD5, 0xC7, 0x34);

// The LPC bridge's power-management I/O block, and the PM1 status register at its start.
#define PM_BASE_ADDRESS 0x400
#define PM_BASE_PCI_ADDRESS 0x001F0040u  // bus 0, device 31, function 0, register 0x40
#define PM_STATUS_HOB_LENGTH 26

#pragma pack(push, 1)
struct PmStatusHob {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID Name;
  UINT16 Pm1Status;
};
#pragma pack(pop)
static_assert(sizeof(PmStatusHob) == PM_STATUS_HOB_LENGTH && offsetof(PmStatusHob, Pm1Status) == 24,
              "the HOB is 26 bytes, the value at 24");

// Pre-memory init-list entry, after the CPU I/O and PCI configuration entries: puts the PM
// block at 0x400 (unless the base register already reads exactly 0x400) and records the
// 16-bit register at port 0x400 in a GUID HOB.
//   EFI_SUCCESS; the PCI configuration PPI's failure; EFI_NOT_READY when either services-table
//   slot is empty; CreateHob's failure. No HOB is made on a failure.
EFI_STATUS EFIAPI RecordPmStatusHob(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);
