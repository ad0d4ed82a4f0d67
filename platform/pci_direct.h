// Direct PCI configuration access for code that runs before the PCI configuration PPI exists
// (and for the CMOS services' RTC power test): registers below 0x100 through the 0xCF8/0xCFC
// mechanism, registers from 0x100 up through the memory-mapped configuration space.
#pragma once

#include "pi/base.h"

// Where the host bridge maps PCI express configuration space (bus 0 at the base).
#define PCIE_CONFIG_BASE 0xF0000000u

// The memory-mapped address of a register: base + bus * 1 MiB + device * 32 KiB +
// function * 4 KiB + register. Device and function are taken to their five and three bits, and
// the register to its twelve, so that no argument reaches into another function's space.
UINTN PcieConfigAddress(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register);

UINT8 PciConfigRead8(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register);
UINT16 PciConfigRead16(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register);
UINT32 PciConfigRead32(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register);
// A write to a register from 0x100 up is read back; the value read is returned. Below 0x100
// the value written is returned.
UINT16 PciConfigWrite16(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register, UINT16 Value);
UINT32 PciConfigWrite32(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register, UINT32 Value);
