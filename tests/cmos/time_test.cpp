// The RTC's date and time in BCD.
#include <gtest/gtest.h>

#include "cmos/cmos_time.h"
#include "tests/cmos/cmos_bed.h"

namespace cmostest {
namespace {

using sim::In;
using sim::Out;

class CmosTimeTest : public CmosBed {};

TEST_F(CmosTimeTest, SetTimeWritesBcdWhileUpdatesAreHalted) {
  EFI_TIME t{};
  t.Year = 2024;
  t.Month = 2;
  t.Day = 29;
  t.Hour = 23;
  t.Minute = 59;
  t.Second = 58;
  ASSERT_EQ(cmos::SetTime(&rec, &t), EFI_SUCCESS);
  // The year is split over two registers: 2024 gives century 0x20 here and 0x24 in register 0x09.
  EXPECT_EQ(rtc.ram[0x32], 0x20);
  EXPECT_EQ(rtc.ram[0x09], 0x24);
  EXPECT_EQ(rtc.ram[0x08], 0x02);
  EXPECT_EQ(rtc.ram[0x07], 0x29);
  EXPECT_EQ(rtc.ram[0x04], 0x23);
  EXPECT_EQ(rtc.ram[0x02], 0x59);
  EXPECT_EQ(rtc.ram[0x00], 0x58);
  const auto& trace = sim::Machine::Get().trace;
  ASSERT_GE(trace.size(), 4u);
  // 0x8B selects register B (0x0B) with bit 7 of port 0x70 set, which masks NMI. The 0x82 that
  // follows is the halt bit 0x80 plus 0x02 for 24-hour mode.
  EXPECT_EQ(trace[2], Out(0x70, 1, 0x8B));
  EXPECT_EQ(trace[3], Out(0x71, 1, 0x82)) << "halt set, 24-hour BCD kept";
  EXPECT_EQ(trace.back(), Out(0x71, 1, 0x02)) << "halt cleared at the end";
  EXPECT_EQ(rtc.register_a_reads, 0) << "writes do not wait for an update";
}

TEST_F(CmosTimeTest, GetTimeDecodesBcdAndLeavesTheZoneAlone) {
  rtc.SetTime(1999, 12, 31, 23, 59, 7);
  EFI_TIME t{};
  // Preset to a nonzero value so that the 0 expected below proves GetTime writes the field, unlike
  // the zone and daylight fields.
  t.Nanosecond = 5;
  t.TimeZone = 0x07FF;
  t.Daylight = 1;
  ASSERT_EQ(cmos::GetTime(&rec, &t), EFI_SUCCESS);
  EXPECT_EQ(t.Year, 1999);
  EXPECT_EQ(t.Month, 12);
  EXPECT_EQ(t.Day, 31);
  EXPECT_EQ(t.Hour, 23);
  EXPECT_EQ(t.Minute, 59);
  EXPECT_EQ(t.Second, 7);
  EXPECT_EQ(t.Nanosecond, 0u);
  EXPECT_EQ(t.TimeZone, 0x07FF);
  EXPECT_EQ(t.Daylight, 1);
  EXPECT_EQ(rtc.register_a_reads, 6) << "one wait before each of the six time registers";
}

TEST_F(CmosTimeTest, NullPointersAndADeadRtc) {
  EFI_TIME t{};
  EXPECT_EQ(cmos::GetTime(nullptr, &t), EFI_INVALID_PARAMETER);
  EXPECT_EQ(cmos::GetTime(&rec, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(cmos::SetTime(nullptr, &t), EFI_INVALID_PARAMETER);
  EXPECT_EQ(cmos::SetTime(&rec, nullptr), EFI_INVALID_PARAMETER);
  // Null arguments must be turned away before any port is touched.
  EXPECT_TRUE(sim::Machine::Get().trace.empty());
  // The update-in-progress bit now never clears, so GetTime has to give up waiting and report an
  // error.
  rtc.uip_stuck = true;
  EXPECT_EQ(cmos::GetTime(&rec, &t), EFI_DEVICE_ERROR);
}

}  // namespace
}  // namespace cmostest
