// QEMU's firmware configuration device (fw_cfg): named files the machine hands the firmware,
// such as the RAM map ("etc/e820") or a recovery image given with -fw_cfg, or the options of
// a boot script. Reached through the processor seam: the selector port 0x510, the data port
// 0x511 and, where the device offers it, the DMA address ports 0x514/0x518. The board's
// PEIMs and the 64-bit DXE stand-in both link it.
#pragma once

#include "pi/status.h"

namespace board {

struct FwCfgFile {
  UINT16 Selector;
  UINT32 Size;
};

// Finds Name (at most 55 characters) in the device's file directory, of at most as many
// files as the 14-bit selectors can name (0x3FE0), whatever count the device gives. The
// directory is read by DMA when the device offers it.
// EFI_SUCCESS; EFI_NOT_FOUND (no such file, or no fw_cfg device); EFI_DEVICE_ERROR (the
// device reported a DMA error).
EFI_STATUS FwCfgFindFile(const char* Name, FwCfgFile* File);

// Reads the first Size bytes of the item behind Selector into Buffer, by DMA when the device
// offers it, else one byte at a time from the data port.
// EFI_SUCCESS; EFI_DEVICE_ERROR (the device reported a DMA error).
EFI_STATUS FwCfgRead(UINT16 Selector, VOID* Buffer, UINT32 Size);

}  // namespace board
