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

// A register of either bank at its ports, as both bank routines reach it: the upper bank's
// ports are the lower bank's plus two, and only the lower bank's index keeps NMI masked. A
// read of a time register first waits for the update to end.
EFI_STATUS BankAccess(UINT8 Dir, UINT16 Register, UINT8* Value) {
  if (Dir == CMOS_READ && Register <= CMOS_REG_YEAR && !WaitWhileUpdating()) return EFI_DEVICE_ERROR;
  const UINT16 indexPort = Register > 0x7F ? kLowerIndexPort + 2 : kLowerIndexPort;
  PortWrite8(indexPort, (UINT8)(Register > 0x7F ? Register : Register | kNmiMasked));
  if (Dir == CMOS_READ) {
    *Value = PortRead8((UINT16)(indexPort + 1));
  } else {
    PortWrite8((UINT16)(indexPort + 1), *Value);
  }
  return EFI_SUCCESS;
}

}  // namespace

constexpr CmosPortRange CmosPortRangeTable[CMOS_PORT_RANGE_COUNT] = {
    {0, 0, 0, 0, nullptr},
    {0, 0, 0x80, 0xFF, CmosAccessUpperBank},
    {0, 0, 0x00, 0x7F, CmosAccessLowerBank},
};
static_assert(CmosPortRangeTable[1].FirstRegister == 0x80 && CmosPortRangeTable[1].LastRegister == 0xFF &&
                  CmosPortRangeTable[1].Routine == CmosAccessUpperBank && CmosPortRangeTable[2].FirstRegister == 0 &&
                  CmosPortRangeTable[2].LastRegister == 0x7F && CmosPortRangeTable[2].Routine == CmosAccessLowerBank &&
                  CMOS_PORT_RANGE_COUNT == 3,
              "AccessRegister and the bank routines send a register where the table's rows do");

// The pairs go out in one call of the processor's, which reads the entries' low bytes in place.
void BankWriteRun(UINT16 First, const UINT16* Entries, UINT32 Count) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "an entry's low byte comes first");
  const UINT8* values = reinterpret_cast<const UINT8*>(Entries);
  if (First > 0x7F) {
    PortWriteIndexed8(kLowerIndexPort + 2, (UINT8)First, values, sizeof(UINT16), Count);
  } else {
    PortWriteIndexed8(kLowerIndexPort, (UINT8)(First | kNmiMasked), values, sizeof(UINT16), Count);
  }
}

EFI_STATUS CmosAccessLowerBank(const EFI_PEI_SERVICES**, UINT8 Dir, UINT16 Register, UINT8* Value) {
  if (Register > 0x7F) return EFI_INVALID_PARAMETER;
  return BankAccess(Dir, Register, Value);
}

EFI_STATUS CmosAccessUpperBank(const EFI_PEI_SERVICES**, UINT8 Dir, UINT16 Register, UINT8* Value) {
  if (Register < 0x80 || Register > 0xFF) return EFI_INVALID_PARAMETER;
  return BankAccess(Dir, Register, Value);
}

// The table is constant and its rows are checked above, so the row it picks is known for
// every register: one of the two banks' routines, whose range tests then hold, or no row past
// 0xFF. No row has ports of its own.
EFI_STATUS AccessRegister(CmosServices*, UINT8 Dir, UINT16 Register, UINT8* Value) {
  if (Register > 0xFF) return EFI_NOT_FOUND;
  return BankAccess(Dir, Register, Value);
}

}  // namespace cmos
