// QEMU's fw_cfg files as the DXE stand-in reads them: straight through the selector and data
// ports (0x510/0x511), one byte at a time. Options of the boot script reach it this way.
#pragma once

#include "pi/base.h"

namespace dxe {

// Reads at most Capacity bytes of the file Name into Buffer; returns the count read, or -1
// when there is no such file (or no fw_cfg device).
INT32 ReadFwCfgFile(const char* Name, UINT8* Buffer, UINT32 Capacity);

}  // namespace dxe
