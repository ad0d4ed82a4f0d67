// Register access: the three Id classes with the battery gate, the two banks, the
// update-in-progress wait, tokens, and memory mode.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "cmos/cmos_access.h"
#include "cmos/cmos_hooks.h"
#include "cmos/cmos_ports.h"
#include "cmos/cmos_storage.h"
#include "cmos/cmos_tables.h"
#include "tests/cmos/cmos_bed.h"

using sim::In;
using sim::Machine;
using sim::Out;

namespace cmostest {
namespace {

class CmosAccessTest : public CmosBed {
 protected:
  CmosAccessTest() {
    // Registers from 0x0F up get a value derived from their number, so a read from the wrong
    // register shows. Those below are left as the simulated clock has them.
    for (unsigned r = 0x0F; r < 256; ++r) rtc.ram[r] = Pattern(r);
    Flags(CMOS_BATTERY_GOOD);
  }
  const std::vector<sim::IoAccess>& Trace() { return Machine::Get().trace; }
};

// One raw access and the status it must return for the given battery state.
struct RawCase {
  bool battery;
  bool write;
  UINT16 id;
  EFI_STATUS want;
};

TEST_F(CmosAccessTest, RawIdsByClassAndBattery) {
  const RawCase cases[] = {
      {true, false, 0x0B, EFI_SUCCESS},           {true, false, 0x30, EFI_SUCCESS},
      {true, false, 0x43, EFI_SUCCESS},           {true, false, 0x85, EFI_SUCCESS},
      {true, false, 0x100, EFI_NOT_FOUND},        {true, true, 0x0B, EFI_SUCCESS},
      {true, true, 0x30, EFI_SUCCESS},            {true, true, 0x50, EFI_INVALID_PARAMETER},
      {true, true, 0x85, EFI_INVALID_PARAMETER},  {true, true, 0x3F, EFI_SUCCESS},
      {true, true, 0x40, EFI_INVALID_PARAMETER},  {true, true, 0xFF, EFI_INVALID_PARAMETER},
      {false, false, 0x0E, EFI_SUCCESS},          {false, true, 0x0E, EFI_SUCCESS},
      {false, false, 0x0F, EFI_DEVICE_ERROR},     {false, true, 0x0F, EFI_DEVICE_ERROR},
      {false, false, 0x0D, EFI_SUCCESS},          {false, false, 0x30, EFI_DEVICE_ERROR},
      {false, true, 0x0B, EFI_SUCCESS},           {false, true, 0x30, EFI_DEVICE_ERROR},
      {false, true, 0x50, EFI_DEVICE_ERROR},      {false, false, 0x85, EFI_DEVICE_ERROR},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << c.id << (c.write ? " write" : " read")
                                    << (c.battery ? "" : " bad battery"));
    Flags(c.battery ? CMOS_BATTERY_GOOD : 0);
    uint8_t before = c.id < 256 ? rtc.ram[c.id] : 0;
    UINT8 value = 0;
    EFI_STATUS s = c.write ? cmos::WriteCmos(&rec, c.id, 0x5C) : cmos::ReadCmos(&rec, c.id, &value);
    EXPECT_EQ(s, c.want);
    if (c.id >= 256) continue;
    if (c.write) {
      EXPECT_EQ(rtc.ram[c.id], c.want == EFI_SUCCESS ? 0x5C : before);
    } else if (c.want == EFI_SUCCESS) {
      EXPECT_EQ(value, before);
    }
  }
}

TEST_F(CmosAccessTest, BanksUseTheirPortsAndKeepNmiMasked) {
  UINT8 v = 0;
  ASSERT_EQ(cmos::ReadCmos(&rec, 0x30, &v), EFI_SUCCESS);
  ASSERT_EQ(cmos::ReadCmos(&rec, 0x85, &v), EFI_SUCCESS);
  ASSERT_EQ(cmos::WriteCmos(&rec, 0x0E, 0x11), EFI_SUCCESS);
  // The lower bank's index port 0x70 also carries the NMI mask in bit 7, so register 0x30 is
  // selected as 0xB0 and 0x0E as 0x8E. The upper bank's port 0x72 takes the register number
  // itself, 0x85.
  EXPECT_EQ(Trace(), (std::vector<sim::IoAccess>{Out(0x70, 1, 0xB0), In(0x71, 1, Pattern(0x30)), Out(0x72, 1, 0x85),
                                                 In(0x73, 1, Pattern(0x85)), Out(0x70, 1, 0x8E), Out(0x71, 1, 0x11)}));
  EXPECT_TRUE(rtc.nmi_masked);
  UINT8 out = 0;
  // Each bank is asked for the register just across its border: the lower one ends at 0x7F, the
  // upper one begins at 0x80.
  EXPECT_EQ(cmos::CmosAccessLowerBank(PS(), CMOS_READ, 0x80, &out), EFI_INVALID_PARAMETER);
  EXPECT_EQ(cmos::CmosAccessUpperBank(PS(), CMOS_READ, 0x7F, &out), EFI_INVALID_PARAMETER);
}

TEST_F(CmosAccessTest, OnlyReadsOfTheTimeRegistersWaitForTheUpdate) {
  rtc.ram[0x05] = 0x42;
  // The simulated register A reports an update in progress for the next three reads.
  rtc.uip_reads = 3;
  UINT8 v = 0;
  ASSERT_EQ(cmos::ReadCmos(&rec, 0x05, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 0x42);
  EXPECT_EQ(rtc.register_a_reads, 4);  // three busy polls, one clear
  // The time register's data is the last port access, so the value is fetched after the wait and
  // not before it.
  EXPECT_EQ(Trace().back(), In(0x71, 1, 0x42));

  struct Case {
    bool write;
    UINT16 id;
  } quiet[] = {{false, 0x0A}, {false, 0x32}, {true, 0x05}, {true, 0x00}};
  for (const Case& c : quiet) {
    rtc.register_a_reads = 0;
    // Set again for each case, so that an unwanted wait would show up as extra reads of register
    // A.
    rtc.uip_reads = 3;
    EXPECT_EQ(c.write ? cmos::WriteCmos(&rec, c.id, 1) : cmos::ReadCmos(&rec, c.id, &v), EFI_SUCCESS);
    // Reading Id 0x0A is itself one read of register A, hence the 1; the other cases must not
    // touch it.
    EXPECT_EQ(rtc.register_a_reads, c.id == 0x0A ? 1 : 0) << std::hex << c.id;
  }
}

// A dead RTC: the wait gives up after its bound, and the time register is not read.
TEST_F(CmosAccessTest, UpdateWaitIsBoundedOnADeadRtc) {
  rtc.uip_stuck = true;
  UINT8 v = 0x77;
  EXPECT_EQ(cmos::ReadCmos(&rec, 0x00, &v), EFI_DEVICE_ERROR);
  // On failure the caller's value is left alone.
  EXPECT_EQ(v, 0x77);
  // A poll takes two port accesses, one for the index and one for the data, so the bound divided
  // by twice the access time gives the greatest number of polls. The lower limit of half that
  // leaves room for other time spent in the loop.
  const int polls = (int)(CMOS_UIP_WAIT_TICKS / (2 * sim::CmosRtc::kTicksPerAccess));
  EXPECT_GE(rtc.register_a_reads, polls / 2);
  EXPECT_LE(rtc.register_a_reads, polls + 1);
  // Writing 0x80 to port 0x70 would select register 0x00 with NMI masked, the step that must not
  // follow a failed wait.
  for (const sim::IoAccess& a : Trace()) EXPECT_NE(a, Out(0x70, 1, 0x80));
}

// A time-stamp counter that does not advance: the poll count bounds the wait all the same.
// The bit clears after twice the bound, so a wait bounded by time alone reads the register.
TEST_F(CmosAccessTest, UpdateWaitIsBoundedWhenTheTscStands) {
  sim::Machine::Get().tsc_stopped = true;
  rtc.uip_reads = 2 * CMOS_UIP_WAIT_POLLS;
  rtc.ram[0x00] = 0x42;
  UINT8 v = 0x77;
  EXPECT_EQ(cmos::ReadCmos(&rec, 0x00, &v), EFI_DEVICE_ERROR);
  EXPECT_EQ(v, 0x77);
  EXPECT_EQ(rtc.register_a_reads, (int)CMOS_UIP_WAIT_POLLS);
}

// The battery hook reads register D with NMI kept masked, as every other access does.
TEST_F(CmosAccessTest, BatteryHookReadsRegisterDWithNmiMasked) {
  for (bool good : {true, false}) {
    rtc.SetBattery(good);
    ClearTrace();
    EXPECT_EQ(cmos::CmosPlatformHooks.IsBatteryGood(PS()), good ? TRUE : FALSE);
    EXPECT_EQ(Trace(), (std::vector<sim::IoAccess>{Out(0x70, 1, 0x8D), In(0x71, 1, good ? 0x80 : 0x00)}));
    EXPECT_TRUE(rtc.nmi_masked);
  }
}

TEST_F(CmosAccessTest, TokensReachTheirFieldsOnly) {
  rtc.ram[0x46] = 0xA4;
  // The top digit of a token is the field's width in bits and the rest its bit position: 0x231 is
  // 0x46 * 8 + 1, so 0x1231 is bit 1 of register 0x46. A value of 2 does not fit one bit and is
  // refused.
  EXPECT_EQ(cmos::WriteCmos(&rec, 0x1231, 2), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rtc.ram[0x46], 0xA4);
  EXPECT_EQ(cmos::WriteCmos(&rec, 0x1231, 1), EFI_SUCCESS);
  // Only bit 1 changes, 0xA4 to 0xA6; the neighbouring bits keep their values.
  EXPECT_EQ(rtc.ram[0x46], 0xA6);
  UINT8 v = 0;
  EXPECT_EQ(cmos::ReadCmos(&rec, 0x1231, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 1);
  // Token 0x1232 is bit 2 of the same register, which was already set in 0xA4.
  EXPECT_EQ(cmos::ReadCmos(&rec, 0x1232, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(cmos::ReadCmos(&rec, 0x1234, &v), EFI_INVALID_PARAMETER);  // not in the table
  EXPECT_EQ(cmos::WriteCmos(&rec, 0x1234, 0), EFI_INVALID_PARAMETER);

  // Token 0x0400 (register 0x80, width 0) lies below 0x1000: as an Id it names a register
  // that does not exist, and only its table index reaches the empty field.
  EXPECT_EQ(cmos::ReadCmos(&rec, 0x0400, &v), EFI_NOT_FOUND);
  // Starts non-zero to prove that reading the empty field stores a 0. On writing, 1 does not fit a
  // width of zero, while 0 is accepted and changes nothing.
  v = 0xFF;
  EXPECT_EQ(cmos::AccessByToken(&rec, CMOS_READ, 1, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 0);
  v = 1;
  EXPECT_EQ(cmos::AccessByToken(&rec, CMOS_WRITE, 1, &v), EFI_INVALID_PARAMETER);
  v = 0;
  EXPECT_EQ(cmos::AccessByToken(&rec, CMOS_WRITE, 1, &v), EFI_SUCCESS);
  EXPECT_EQ(rtc.ram[0x80], Pattern(0x80));

  // 0x480 is 0x90 * 8, so this eight-bit token covers the whole of register 0x90.
  EXPECT_EQ(cmos::WriteCmos(&rec, 0x8480, 0x3C), EFI_SUCCESS);
  EXPECT_EQ(rtc.ram[0x90], 0x3C);
  // Tokens do not depend on the battery.
  Flags(0);
  EXPECT_EQ(cmos::ReadCmos(&rec, 0x8218, &v), EFI_SUCCESS);
  EXPECT_EQ(v, Pattern(0x43));
}

TEST_F(CmosAccessTest, FindByteTokenNamesWholeByteTokensOnly) {
  // A full-byte token is 0x8000 plus eight times the register, so 0x45 gives 0x8228. The answer is
  // 0 for registers without one: 0x46 has only single-bit tokens here, and the token at 0x80 is
  // empty.
  const std::pair<UINT16, UINT16> cases[] = {{0x40, 0x8200}, {0x41, 0x8208}, {0x45, 0x8228}, {0x90, 0x8480},
                                             {0x46, 0},      {0x80, 0},      {0x33, 0},      {0x00, 0}};
  for (auto [reg, token] : cases) EXPECT_EQ(cmos::FindByteToken(&rec, reg), token) << std::hex << reg;
}

TEST_F(CmosAccessTest, MemoryModeServesTokensWhileRawReadsReachTheHardware) {
  ASSERT_EQ(cmos::SelectStorage(&rec, CMOS_STORAGE_MEMORY), EFI_SUCCESS);
  // Drops the accesses made while switching storage, so the empty trace below speaks for the token
  // write alone.
  ClearTrace();
  EXPECT_EQ(cmos::WriteCmos(&rec, 0x8218, 0x77), EFI_SUCCESS);
  EXPECT_TRUE(Trace().empty()) << "the image alone changes";
  EXPECT_EQ(rtc.ram[0x43], Pattern(0x43));
  // The same register now has two values: the raw Id reads the hardware's old one, the token reads
  // the image's 0x77.
  UINT8 v = 0;
  EXPECT_EQ(cmos::ReadCmos(&rec, 0x43, &v), EFI_SUCCESS);
  EXPECT_EQ(v, Pattern(0x43));
  EXPECT_EQ(cmos::ReadCmos(&rec, 0x8218, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 0x77);
  // Register 0x43 is the second reserved register: its entry follows the 77 defaults.
  EXPECT_EQ(rec.DefaultTable[CMOS_DEFAULT_COUNT + 1] & 0xFF, 0x77);
}

// 0x90 is the last register of the range; its image entry is the last default entry.
TEST_F(CmosAccessTest, LastRegisterInMemoryModeStaysInsideTheImage) {
  ASSERT_EQ(cmos::SelectStorage(&rec, CMOS_STORAGE_MEMORY), EFI_SUCCESS);
  ASSERT_EQ(cmos::WriteCmos(&rec, 0x8480, 0xC3), EFI_SUCCESS);
  EXPECT_EQ(rec.DefaultTable[CMOS_DEFAULT_COUNT - 1], 0xC3);
  // The hardware register keeps its pattern, so the write went to the image alone.
  EXPECT_EQ(rtc.ram[0x90], Pattern(0x90));
  UINT8 v = 0;
  EXPECT_EQ(cmos::ReadCmos(&rec, 0x8480, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 0xC3);

  // Every register of the range has an entry of its own inside the image; entry 0 is unused.
  for (unsigned r = 0x40; r <= 0x90; ++r) {
    // Each register is marked with its own number, so two registers sharing an entry would
    // overwrite one another and leave fewer distinct values.
    UINT8 mark = (UINT8)r;
    ASSERT_EQ(cmos::ImageAccess(&rec, CMOS_WRITE, (UINT16)r, 0xFF, &mark), EFI_SUCCESS) << std::hex << r;
  }
  std::set<UINT16> seen;
  // Scans the full room of the image. The range 0x40 to 0x90 gives 81 marks and entry 0 adds the
  // value 0, 82 in all; a mark stored outside the image would be missing from the set.
  for (UINT32 i = 0; i < CMOS_HOB_IMAGE_ROOM; ++i) seen.insert(rec.DefaultTable[i]);
  EXPECT_EQ(rec.DefaultTable[0], 0);
  EXPECT_EQ(seen.size(), 82u) << "81 distinct register values and entry 0";
  for (unsigned r = 0x40; r <= 0x90; ++r) {
    UINT8 back = 0;
    // The mask is 0 on these reads and the full byte must still come back.
    ASSERT_EQ(cmos::ImageAccess(&rec, CMOS_READ, (UINT16)r, 0, &back), EFI_SUCCESS);
    EXPECT_EQ(back, r);
  }
  UINT8 v2 = 0;
  // The registers just outside either end of the range have no entry and must be refused, not
  // mapped to a neighbour's.
  EXPECT_EQ(cmos::ImageAccess(&rec, CMOS_READ, 0x91, 0, &v2), EFI_INVALID_PARAMETER);
  EXPECT_EQ(cmos::ImageAccess(&rec, CMOS_READ, 0x3F, 0, &v2), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace cmostest
