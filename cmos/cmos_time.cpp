/*
 * Reads and sets the RTC's date and time, converting between its BCD registers and the binary
 * fields of EFI_TIME. Each field is one register access, with the year split over a century and a
 * year register. SetTime brackets its writes with a halt and a resume of the clock's updates.
 */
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

// Reads Register as a BCD number into *Out; false when the read failed.
bool ReadBcd(CmosServices* This, UINT16 Register, UINT32* Out) {
  UINT8 b = 0;
  if (EfiError(AccessRegister(This, CMOS_READ, Register, &b))) return false;
  *Out = FromBcd(b);
  return true;
}

void WriteBcd(CmosServices* This, UINT16 Register, UINT32 Value) {
  UINT8 b = ToBcd(Value);
  AccessRegister(This, CMOS_WRITE, Register, &b);
}

void ChangeRegisterB(CmosServices* This, bool Halt) {
  UINT8 b = 0;
  AccessRegister(This, CMOS_READ, CMOS_REG_RTC_B, &b);
  // Changes bit 7 alone and keeps the other mode bits: 0x02 becomes 0x82 on halt and 0x02 again on
  // resume.
  b = Halt ? (UINT8)(b | CMOS_RTC_B_HALT_UPDATES) : (UINT8)(b & ~CMOS_RTC_B_HALT_UPDATES);
  AccessRegister(This, CMOS_WRITE, CMOS_REG_RTC_B, &b);
}

}  // namespace

EFI_STATUS EFIAPI GetTime(CmosServices* This, EFI_TIME* Time) {
  if (!This || !Time) return EFI_INVALID_PARAMETER;
  UINT32 century = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Stops at the first failed read; that field and those after it stay 0 and are still stored in
  // *Time.
  bool ok = ReadBcd(This, CMOS_REG_CENTURY, &century) && ReadBcd(This, CMOS_REG_YEAR, &year) &&
            ReadBcd(This, CMOS_REG_MONTH, &month) && ReadBcd(This, CMOS_REG_DAY, &day) &&
            ReadBcd(This, CMOS_REG_HOURS, &hour) && ReadBcd(This, CMOS_REG_MINUTES, &minute) &&
            ReadBcd(This, CMOS_REG_SECONDS, &second);
  // Registers 0x20 and 0x24 decode to 20 and 24, giving 20 * 100 + 24 = 2024.
  Time->Year = (UINT16)(century * 100 + year);
  Time->Month = (UINT8)month;
  Time->Day = (UINT8)day;
  Time->Hour = (UINT8)hour;
  Time->Minute = (UINT8)minute;
  Time->Second = (UINT8)second;
  Time->Nanosecond = 0;
  return ok ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI SetTime(CmosServices* This, const EFI_TIME* Time) {
  if (!This || !Time) return EFI_INVALID_PARAMETER;
  // Must precede the first field: a running clock could carry from seconds into fields already
  // written.
  ChangeRegisterB(This, true);
  WriteBcd(This, CMOS_REG_CENTURY, Time->Year / 100u);
  WriteBcd(This, CMOS_REG_YEAR, Time->Year % 100u);
  WriteBcd(This, CMOS_REG_MONTH, Time->Month);
  WriteBcd(This, CMOS_REG_DAY, Time->Day);
  WriteBcd(This, CMOS_REG_HOURS, Time->Hour);
  WriteBcd(This, CMOS_REG_MINUTES, Time->Minute);
  WriteBcd(This, CMOS_REG_SECONDS, Time->Second);
  ChangeRegisterB(This, false);
  return EFI_SUCCESS;
}

}  // namespace cmos
