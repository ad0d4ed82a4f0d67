// Raw register access: the port-range table that says which routine (or which index/data
// port pair) serves a register, and the routines for the RTC's two banks.
#pragma once

#include "pi/ppi/cmos_services.h"

typedef EFI_STATUS (*CmosBankRoutine)(const EFI_PEI_SERVICES** PeiServices, UINT8 Dir, UINT16 Register, UINT8* Value);

#pragma pack(push, 1)
struct CmosPortRange {
  UINT16 IndexPort;
  UINT16 DataPort;
  UINT16 FirstRegister;
  UINT16 LastRegister;
  CmosBankRoutine Routine;  // 0: use the two ports
};
#pragma pack(pop)
#if defined(__i386__)
static_assert(sizeof(CmosPortRange) == 12, "a port-range row is 12 bytes");
#endif

// Time-stamp ticks a read of registers 0x00-0x09 waits at most for the update-in-progress bit
// to clear: 3.3 ms at 5 GHz and more at any slower clock, while a working RTC holds the bit
// for at most about 2 ms of every second.
#define CMOS_UIP_WAIT_TICKS 0x1000000u
// Polls of register A the wait makes at most, for a time-stamp counter that does not advance:
// at one microsecond or more per port access on real hardware, over half a second.
#define CMOS_UIP_WAIT_POLLS 0x40000u

namespace cmos {

#define CMOS_PORT_RANGE_COUNT 3
extern const CmosPortRange CmosPortRangeTable[CMOS_PORT_RANGE_COUNT];

// Registers 0x00-0x7F through ports 0x70/0x71, with NMI kept masked (bit 7 of the index).
// A read of 0x00-0x09 first waits for the update-in-progress bit of register A to clear.
// EFI_SUCCESS; EFI_INVALID_PARAMETER (register above 0x7F); EFI_DEVICE_ERROR (the bit did not
// clear within CMOS_UIP_WAIT_TICKS or CMOS_UIP_WAIT_POLLS polls; the register is not read).
EFI_STATUS CmosAccessLowerBank(const EFI_PEI_SERVICES** PeiServices, UINT8 Dir, UINT16 Register, UINT8* Value);
// Registers 0x80-0xFF through ports 0x72/0x73. EFI_SUCCESS; EFI_INVALID_PARAMETER (register
// outside 0x80-0xFF).
EFI_STATUS CmosAccessUpperBank(const EFI_PEI_SERVICES** PeiServices, UINT8 Dir, UINT16 Register, UINT8* Value);

// The register through the first row of the port-range table that holds it. The row's
// routine's status, EFI_SUCCESS for a port pair, EFI_NOT_FOUND when no row holds it.
EFI_STATUS AccessRegister(CmosServices* This, UINT8 Dir, UINT16 Register, UINT8* Value);

// Count registers from First on, all of First's bank (so Count is at most 0x80), from the low
// bytes of Entries, at the ports the port-range table's rows give them: the loop that loads
// the defaults, whose registers are never time registers being read.
void BankWriteRun(UINT16 First, const UINT16* Entries, UINT32 Count);

}  // namespace cmos
