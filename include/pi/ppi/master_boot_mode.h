// EFI_PEI_MASTER_BOOT_MODE_PPI: installed with no interface once the boot mode is settled, so
// that PEIMs which act on it (memory initialization first) can wait for it.
#pragma once

#include "pi/guid.h"

PI_GUID(gEfiPeiMasterBootModePpiGuid, 0x7408D748, 0xFC8C, 0x4EE6, 0x92, 0x88, 0xC4, 0xBE, 0xC0, 0x92, 0xA4, 0x10);
