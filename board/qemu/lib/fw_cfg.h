// QEMU's firmware configuration device (fw_cfg): named files the machine hands the firmware,
// such as the RAM map ("etc/e820") or a recovery image given with -fw_cfg. Reached through
// the CPU I/O PPI of the services table: the selector port 0x510, the data port 0x511 and,
// where the device offers it, the DMA address ports 0x514/0x518.
#pragma once

#include "pi/services.h"

namespace board {

struct FwCfgFile {
  UINT16 Selector;
  UINT32 Size;
};

// Finds Name (at most 55 characters) in the device's file directory, of at most as many
// files as the 14-bit selectors can name (0x3FE0), whatever count the device gives.
// EFI_SUCCESS; EFI_NOT_FOUND (no such file, or no fw_cfg device); EFI_NOT_READY (no CPU I/O PPI).
EFI_STATUS FwCfgFindFile(const EFI_PEI_SERVICES** PeiServices, const char* Name, FwCfgFile* File);

// Reads the first Size bytes of the item behind Selector into Buffer, by DMA when the device
// offers it, else one byte at a time from the data port.
// EFI_SUCCESS; EFI_DEVICE_ERROR (the device reported a DMA error); EFI_NOT_READY (no CPU I/O PPI).
EFI_STATUS FwCfgRead(const EFI_PEI_SERVICES** PeiServices, UINT16 Selector, VOID* Buffer, UINT32 Size);

}  // namespace board
