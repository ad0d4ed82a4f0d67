#include "cmos/cmos_time.h"

#include "cmos/cmos_ports.h"
#include "cmos/cmos_tables.h"

namespace cmos {

namespace {

// The high digit counts tens: 0x59 gives 5 * 10 + 9 = 59.
UINT32 FromBcd(UINT8 b) { return (b >> 4) * 10u + (b & 0x0F); }
// The reverse: 59 gives 5 * 16 + 9 = 0x59. Two digits fit, so the value must be 0 to 99; 100 would
// give 0xA0, which is not BCD.
UINT8 ToBcd(UINT32 v) {
  v &= 0xFF;
  return (UINT8)((v / 10) * 16 + v % 10);
}

// The registers of EFI_TIME's fields, in the order they are read and written: century, year,
// month, day, hour, minute, second.
constexpr UINT8 kTimeRegisters[] = {CMOS_REG_CENTURY, CMOS_REG_YEAR,    CMOS_REG_MONTH,  CMOS_REG_DAY,
                                    CMOS_REG_HOURS,   CMOS_REG_MINUTES, CMOS_REG_SECONDS};
constexpr UINT32 kTimeFields = sizeof kTimeRegisters;

void ChangeRegisterB(CmosServices* This, bool Halt) {
  UINT8 b = 0;
  AccessRegister(This, CMOS_READ, CMOS_REG_RTC_B, &b);
  // Changes bit 7 alone and keeps the other mode bits: 0x02 becomes 0x82 on halt and 0x02 again on
  // resume.
  b = Halt ? (UINT8)(b | CMOS_RTC_B_HALT_UPDATES) : (UINT8)(b & ~CMOS_RTC_B_HALT_UPDATES);
  AccessRegister(This, CMOS_WRITE, CMOS_REG_RTC_B, &b);
}

}  // namespace

// The reads stop at the first that fails; the fields not read are 0.
EFI_STATUS EFIAPI GetTime(CmosServices* This, EFI_TIME* Time) {
  if (!This || !Time) return EFI_INVALID_PARAMETER;
  // A failed read leaves its byte as it was: 0, which reads as 0 in BCD.
  UINT8 b[kTimeFields] = {};
  bool ok = true;
  for (UINT32 i = 0; i < kTimeFields && ok; ++i) ok = !EfiError(AccessRegister(This, CMOS_READ, kTimeRegisters[i], &b[i]));
  Time->Year = (UINT16)(FromBcd(b[0]) * 100 + FromBcd(b[1]));
  UINT8* field = &Time->Month;  // Month, Day, Hour, Minute and Second follow one another
  for (UINT32 i = 2; i < kTimeFields; ++i) field[i - 2] = (UINT8)FromBcd(b[i]);
  Time->Nanosecond = 0;
  return ok ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI SetTime(CmosServices* This, const EFI_TIME* Time) {
  if (!This || !Time) return EFI_INVALID_PARAMETER;
  const UINT32 v[kTimeFields] = {Time->Year / 100u, Time->Year % 100u, Time->Month, Time->Day,
                                 Time->Hour,        Time->Minute,      Time->Second};
  ChangeRegisterB(This, true);
  for (UINT32 i = 0; i < kTimeFields; ++i) {
    UINT8 b = ToBcd(v[i]);
    AccessRegister(This, CMOS_WRITE, kTimeRegisters[i], &b);
  }
  ChangeRegisterB(This, false);
  return EFI_SUCCESS;
}

}  // namespace cmos
