// The checksum over the managed range, its upkeep on writes, and what a flag change does to
// the sticky bits (register 0x46) and the diagnostic byte (register 0x0E).
#include <gtest/gtest.h>

#include "cmos/cmos_access.h"
#include "cmos/cmos_checksum.h"
#include "cmos/cmos_flags.h"
#include "tests/cmos/cmos_bed.h"

namespace cmostest {
namespace {

class CmosChecksumTest : public CmosBed {
 protected:
  CmosChecksumTest() { Flags(CMOS_BATTERY_GOOD); }
  void Stored(uint8_t high, uint8_t low) {
    rtc.ram[0x40] = high;
    rtc.ram[0x41] = low;
  }
};

// This platform's lists cover the whole range: the sum is 0, so only a stored 0 is good.
TEST_F(CmosChecksumTest, ComputedSumIsZeroWithThisPlatformsLists) {
  for (unsigned r = 0x42; r <= 0x90; ++r) rtc.ram[r] = Pattern(r);
  const struct {
    uint8_t high, low;
    bool bad;
  } cases[] = {{0x00, 0x00, false}, {0x12, 0x34, true}, {0x00, 0x01, true}, {0xFF, 0x00, true}};
  for (const auto& c : cases) {
    Stored(c.high, c.low);
    UINT16 sum = 0xFFFF;
    EXPECT_EQ(cmos::ComputeChecksum(&rec, &sum), EFI_SUCCESS);
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(cmos::TestAllFlags(&rec, CMOS_CHECKSUM_BAD), c.bad) << std::hex << (int)c.high << (int)c.low;
  }
}

// Lists that leave 0x47 and up outside: writes there keep the stored checksum in step.
TEST_F(CmosChecksumTest, WritesOutsideTheListsMoveTheStoredChecksumByTheirDelta) {
  static const UINT16 preserved[] = {0, 0x40, 0x41};
  static const UINT16 tokens[] = {0, 0x8200, 0x8208, 0x8280, 0x1230};  // 0x8280: register 0x50
  rec.PreservedList = preserved;
  rec.PreservedCount = 3;
  rec.TokenTable = tokens;
  rec.TokenCount = 5;
  Stored(0x12, 0x34);
  rtc.ram[0x50] = 0x10;

  ASSERT_EQ(cmos::WriteCmos(&rec, 0x8280, 0x05), EFI_SUCCESS);
  EXPECT_EQ(rtc.ram[0x50], 0x05);
  EXPECT_EQ(rtc.ram[0x40] << 8 | rtc.ram[0x41], 0x1234 + 0x05 - 0x10);
  EXPECT_TRUE(cmos::TestAllFlags(&rec, CMOS_CHECKSUM_PENDING));
  EXPECT_FALSE(cmos::TestAllFlags(&rec, CMOS_CHECKSUM_LOCKED));

  // 16-bit arithmetic on unsigned bytes: 0x0000 + (0x00 - 0xFF) wraps.
  Stored(0, 0);
  rtc.ram[0x50] = 0xFF;
  ASSERT_EQ(cmos::WriteCmos(&rec, 0x8280, 0x00), EFI_SUCCESS);
  EXPECT_EQ(rtc.ram[0x40] << 8 | rtc.ram[0x41], 0xFF01);

  // A listed register leaves the stored checksum alone and clears the pending flag.
  ASSERT_EQ(cmos::WriteCmos(&rec, 0x1230, 1), EFI_SUCCESS);
  EXPECT_EQ(rtc.ram[0x40] << 8 | rtc.ram[0x41], 0xFF01);
  EXPECT_FALSE(cmos::TestAllFlags(&rec, CMOS_CHECKSUM_PENDING));

  // The sum now counts the unlisted registers.
  UINT16 sum = 0;
  cmos::ComputeChecksum(&rec, &sum);
  UINT16 want = 0;
  for (unsigned r = 0x47; r <= 0x90; ++r) want = (UINT16)(want + rtc.ram[r]);
  EXPECT_EQ(sum, want);
}

TEST_F(CmosChecksumTest, WriteChecksumStoresBothBytesWithoutUpkeep) {
  ASSERT_EQ(cmos::WriteChecksum(&rec, 0xBEEF), EFI_SUCCESS);
  EXPECT_EQ(rtc.ram[0x40], 0xBE);
  EXPECT_EQ(rtc.ram[0x41], 0xEF);
  UINT16 stored = 0;
  EXPECT_EQ(cmos::ReadChecksum(&rec, &stored), EFI_SUCCESS);
  EXPECT_EQ(stored, 0xBEEF);
  EXPECT_FALSE(cmos::TestAnyFlag(&rec, CMOS_CHECKSUM_LOCKED | CMOS_CHECKSUM_PENDING));
}

TEST_F(CmosChecksumTest, StickyBitsAreSetWithAGoodBatteryAndNeverCleared) {
  const UINT32 all = CMOS_RTC_POWER_LOST | CMOS_CHECKSUM_BAD | CMOS_DEFAULTS_LOADED | CMOS_FIRST_BOOT;
  rtc.ram[0x46] = 0xA0;
  cmos::SetFlags(&rec, CMOS_DEFAULTS_LOADED);
  EXPECT_EQ(rtc.ram[0x46], 0xA4);
  cmos::SetFlags(&rec, all);
  EXPECT_EQ(rtc.ram[0x46], 0xAF);
  cmos::ClearFlags(&rec, all);
  EXPECT_EQ(rtc.ram[0x46], 0xAF);
  EXPECT_FALSE(cmos::TestAnyFlag(&rec, all));

  Flags(0);
  rtc.ram[0x46] = 0;
  cmos::SetFlags(&rec, all);
  EXPECT_EQ(rtc.ram[0x46], 0);
  EXPECT_TRUE(cmos::TestAllFlags(&rec, all));
}

// Register 0x0E records what this boot found: ClearFlags leaves its bits (a condition found and
// then mended stays on record); only ClearDiagnosticBit, for the record's creation, clears them.
TEST_F(CmosChecksumTest, DiagnosticByteKeepsWhatThisBootFound) {
  rtc.ram[0x0E] = 0x01;
  cmos::SetFlags(&rec, CMOS_CHECKSUM_BAD);
  EXPECT_EQ(rtc.ram[0x0E], 0x41);
  cmos::SetFlags(&rec, CMOS_RTC_POWER_LOST);
  EXPECT_EQ(rtc.ram[0x0E], 0xC1);
  cmos::ClearFlags(&rec, CMOS_CHECKSUM_BAD | CMOS_RTC_POWER_LOST);
  cmos::ClearFlags(&rec, CMOS_CHECKSUM_BAD);
  EXPECT_EQ(rtc.ram[0x0E], 0xC1);
  cmos::ClearDiagnosticBit(&rec, CMOS_CHECKSUM_BAD);
  EXPECT_EQ(rtc.ram[0x0E], 0x81);
  cmos::ClearDiagnosticBit(&rec, CMOS_RTC_POWER_LOST);
  EXPECT_EQ(rtc.ram[0x0E], 0x01);

  // Other flags leave the register alone, and the mirror goes to the hardware even in memory mode.
  ClearTrace();
  cmos::SetFlags(&rec, CMOS_MEMORY_MODE | CMOS_PPI_INSTALLED);
  cmos::ClearFlags(&rec, CMOS_MEMORY_MODE);
  EXPECT_TRUE(sim::Machine::Get().trace.empty());
  Flags(CMOS_MEMORY_MODE);
  cmos::SetFlags(&rec, CMOS_RTC_POWER_LOST);
  EXPECT_EQ(rtc.ram[0x0E], 0x81);
}

TEST_F(CmosChecksumTest, FlagTestsAndValidate) {
  Flags(CMOS_BATTERY_GOOD | CMOS_FIRST_BOOT);
  EXPECT_TRUE(cmos::TestAllFlags(&rec, CMOS_BATTERY_GOOD | CMOS_FIRST_BOOT));
  EXPECT_FALSE(cmos::TestAllFlags(&rec, CMOS_BATTERY_GOOD | CMOS_MEMORY_MODE));
  EXPECT_TRUE(cmos::TestAnyFlag(&rec, CMOS_BATTERY_GOOD | CMOS_MEMORY_MODE));
  EXPECT_FALSE(cmos::TestAnyFlag(&rec, CMOS_MEMORY_MODE));
  EXPECT_EQ(cmos::Validate(&rec), &rec);
  EXPECT_EQ(cmos::Validate(nullptr), nullptr);
  rec.Flags = CMOS_BATTERY_GOOD;
  EXPECT_EQ(cmos::Validate(&rec), nullptr);
}

}  // namespace
}  // namespace cmostest
