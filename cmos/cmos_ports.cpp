#include "cmos/cmos_ports.h"

#include "cmos/cmos_tables.h"
#include "core/processor.h"

namespace cmos {

namespace {

constexpr UINT16 kLowerIndexPort = 0x70;
constexpr UINT16 kLowerDataPort = 0x71;
constexpr UINT8 kNmiMasked = 0x80;

// A dead RTC may hold the bit for good: give up after the bound rather than hang the boot.
// The poll count bounds the wait too, for a time-stamp counter that does not advance.
bool WaitWhileUpdating() {
  UINT64 start = ReadTsc();
  for (UINT32 polls = 0; polls < CMOS_UIP_WAIT_POLLS; ++polls) {
    PortWrite8(kLowerIndexPort, CMOS_REG_RTC_A | kNmiMasked);
    if (!(PortRead8(kLowerDataPort) & CMOS_RTC_A_UPDATE_IN_PROGRESS)) return true;
    if (ReadTsc() - start >= CMOS_UIP_WAIT_TICKS) return false;
  }
  return false;
}

void PortPairAccess(UINT16 IndexPort, UINT16 DataPort, UINT8 Dir, UINT8 Index, UINT8* Value) {
  PortWrite8(IndexPort, Index);
  if (Dir == CMOS_READ) {
    *Value = PortRead8(DataPort);
  } else {
    PortWrite8(DataPort, *Value);
  }
}

// Either bank's register at its port pair: the upper bank's ports are the lower bank's plus
// two, and only the lower bank's index keeps NMI masked.
void BankAccess(UINT8 Dir, UINT16 Register, UINT8* Value) {
  const UINT16 upper = Register > 0x7F ? 2 : 0;
  PortPairAccess(kLowerIndexPort + upper, kLowerDataPort + upper, Dir, (UINT8)(upper ? Register : Register | kNmiMasked),
                 Value);
}

}  // namespace

constexpr CmosPortRange CmosPortRangeTable[CMOS_PORT_RANGE_COUNT] = {
    {0, 0, 0, 0, nullptr},
    {0, 0, 0x80, 0xFF, CmosAccessUpperBank},
    {0, 0, 0x00, 0x7F, CmosAccessLowerBank},
};
static_assert(CmosPortRangeTable[1].FirstRegister == 0x80 && CmosPortRangeTable[1].LastRegister == 0xFF &&
                  CmosPortRangeTable[1].Routine == CmosAccessUpperBank && CmosPortRangeTable[2].FirstRegister == 0 &&
                  CmosPortRangeTable[2].LastRegister == 0x7F && CmosPortRangeTable[2].Routine == CmosAccessLowerBank,
              "AccessInRange sends a register where the table's rows do");

EFI_STATUS CmosAccessLowerBank(const EFI_PEI_SERVICES**, UINT8 Dir, UINT16 Register, UINT8* Value) {
  if (Register > 0x7F) return EFI_INVALID_PARAMETER;
  if (Dir == CMOS_READ && Register <= CMOS_REG_YEAR && !WaitWhileUpdating()) return EFI_DEVICE_ERROR;
  BankAccess(Dir, Register, Value);
  return EFI_SUCCESS;
}

EFI_STATUS CmosAccessUpperBank(const EFI_PEI_SERVICES**, UINT8 Dir, UINT16 Register, UINT8* Value) {
  if (Register < 0x80 || Register > 0xFF) return EFI_INVALID_PARAMETER;
  BankAccess(Dir, Register, Value);
  return EFI_SUCCESS;
}

EFI_STATUS AccessRegister(CmosServices* This, UINT8 Dir, UINT16 Register, UINT8* Value) {
  for (UINT32 i = 1; i < CMOS_PORT_RANGE_COUNT; ++i) {
    const CmosPortRange& row = CmosPortRangeTable[i];
    if (Register < row.FirstRegister || Register > row.LastRegister) continue;
    if (row.Routine) return row.Routine(This->PeiServices, Dir, Register, Value);
    if (row.IndexPort != 0 && row.DataPort != 0) {
      PortPairAccess(row.IndexPort, row.DataPort, Dir, (UINT8)Register, Value);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

void RewriteBankRegister(UINT16 Register, UINT8 Value) {
  const UINT16 upper = Register > 0x7F ? 2 : 0;
  const UINT8 index = (UINT8)(upper ? Register : Register | kNmiMasked);
  PortWrite8(kLowerIndexPort + upper, index);
  (void)PortRead8(kLowerDataPort + upper);
  PortWrite8(kLowerIndexPort + upper, index);
  PortWrite8(kLowerDataPort + upper, Value);
}

void AccessInRange(CmosServices* This, UINT8 Dir, UINT16 Register, UINT8* Value) {
  if (Register <= CMOS_REG_YEAR || Register > 0xFF) {
    AccessRegister(This, Dir, Register, Value);
  } else {
    BankAccess(Dir, Register, Value);
  }
}

}  // namespace cmos
