// A boot of the CMOS services: the pre-memory entry in each state CMOS can be found in, the
// post-memory entry with its HOB, and the storage switch.
#include <gtest/gtest.h>

#include "cmos/cmos_access.h"
#include "cmos/cmos_checksum.h"
#include "cmos/cmos_entries.h"
#include "cmos/cmos_flags.h"
#include "cmos/cmos_status.h"
#include "cmos/cmos_storage.h"
#include "cmos/cmos_tables.h"
#include "tests/cmos/cmos_bed.h"
#include "tests/core/guard_page.h"
#include "tests/support/host_peims.h"

namespace cmostest {
namespace {

// The constructor leaves the simulated CMOS sound, each test damages just what it needs, and Boot
// runs the pre-memory entry and hands back the installed record. Assertions then compare three
// places that must agree: the record's flags, the raw registers in rtc.ram and the status report.
// A test that needs the post-memory entry runs it after Boot, because that entry works on the
// record Boot installed. The later tests skip Boot and pass the local record to the storage
// functions directly.
class CmosBootTest : public CmosBed {
 protected:
  CmosBootTest() {
    for (unsigned r = 0x42; r <= 0x90; ++r) rtc.ram[r] = Pattern(r);
    // The loop above also patterned this register. It collects the sticky bits, so it starts at
    // zero and tests can compare its whole value with what one boot sets.
    rtc.ram[0x46] = 0;
    // Zero is a sound stored checksum here: the sum skips preserved and reserved registers, so the
    // patterns in 0x47-0x90 add nothing to it. A test makes the checksum bad by writing 0x40 or
    // 0x41 alone.
    rtc.ram[0x40] = rtc.ram[0x41] = 0;
  }
  // Makes the next boot an ordinary one as long as size is at most 4. Call it before Boot, which
  // reads the variable; without it Boot finds the variable PPI but no counter, and that is a first
  // boot.
  void CounterPresent(size_t size = 4) { variables.Set(u"MonotonicCounter", gEfiGlobalVariableGuid, std::vector<uint8_t>(size, 7)); }
  // Installs the variable PPI before running the entry, so a test that wants the PPI absent must
  // call the entry itself. The result is null when no record was installed, hence the callers'
  // ASSERT_NE.
  CmosServices* Boot(EFI_STATUS want = EFI_SUCCESS) {
    EXPECT_EQ((*PS())->InstallPpi(PS(), variables.Descriptor()), EFI_SUCCESS);
    EXPECT_EQ(CmosPreMemoryEntry(nullptr, PS()), want);
    return Installed();
  }
  CmosStatusReport Status(CmosServices* r) {
    // Filled with junk first, so that a field GetStatus skipped would show. The 0xC0 seeded in the
    // last field is why each expected Summary below includes 0xC0.
    CmosStatusReport report{0xAA, 0xAA, 0xAA, 0xAA, 0xC0};
    EXPECT_EQ(cmos::GetStatus(r, &report), EFI_SUCCESS);
    return report;
  }
  // The address is stored high byte first: 0x42-0x45 holding 00 12 34 56 read as 0x00123456. Only
  // 32 bits fit, so tests truncate the record's pointer before comparing.
  UINT32 RecordAddressInCmos() { return rtc.ram[0x42] << 24 | rtc.ram[0x43] << 16 | rtc.ram[0x44] << 8 | rtc.ram[0x45]; }
  // The non-reserved registers 0x47-0x90 still hold their pattern.
  bool RangeUntouched() {
    // Starts at 0x47 because the registers below it hold the checksum, the record address and the
    // sticky bits, which even a boot that loads no defaults may write.
    for (unsigned r = 0x47; r <= 0x90; ++r) {
      if (rtc.ram[r] != Pattern(r)) return false;
    }
    return true;
  }

  // A member, so that the descriptor Boot installs outlives the call: the PPI database keeps
  // pointers, not copies.
  coretest::HostVariables variables;
};

TEST_F(CmosBootTest, FirstBootLoadsDefaultsAndStoresTheRecordAddress) {
  CmosServices* r = Boot();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(variables.reads, std::vector<std::u16string>{u"MonotonicCounter"});
  for (unsigned reg = 0x47; reg <= 0x90; ++reg) EXPECT_EQ(rtc.ram[reg], 0) << std::hex << reg;
  EXPECT_EQ(rtc.ram[0x40], 0);
  EXPECT_EQ(rtc.ram[0x41], 0);
  // 0x08 for the first boot plus 0x04 for the defaults. Tests below also meet 0x02 for a bad
  // checksum and 0x01 for lost RTC power.
  EXPECT_EQ(rtc.ram[0x46], 0x0C) << "sticky first boot and defaults loaded";
  EXPECT_EQ(RecordAddressInCmos(), (UINT32)(uintptr_t)r);
  EXPECT_TRUE(cmos::TestAllFlags(r, CMOS_FIRST_BOOT | CMOS_DEFAULTS_LOADED | CMOS_PPI_INSTALLED | CMOS_BATTERY_GOOD |
                                        CMOS_BOOT_PROCESSOR | CMOS_RECOVERY_DEFAULTS | CMOS_FIRST_BOOT_DEFAULTS));
  // CMOS_PERMANENT_MEMORY must still be clear, as it is the post-memory entry that sets it.
  EXPECT_FALSE(cmos::TestAnyFlag(r, CMOS_CHECKSUM_BAD | CMOS_MEMORY_MODE | CMOS_DEFAULTS_SHORT | CMOS_CHECKSUM_LOCKED |
                                        CMOS_PERMANENT_MEMORY));
  CmosStatusReport s = Status(r);
  EXPECT_EQ(s.DiagnosticRegister, 0x0E);
  EXPECT_EQ(s.RtcDRegister, 0x0D);
  EXPECT_EQ(s.RtcDValue, 0x80);
  EXPECT_EQ(s.Summary, 0xC0 | CMOS_STATUS_DEFAULTS_LOADED | CMOS_STATUS_FIRST_BOOT);
}

// What counts as a first boot: no variable PPI, no "MonotonicCounter", or one larger than 4 bytes.
struct CounterCase {
  // Whether the variable PPI is installed before the entry runs.
  bool ppi;
  int size;  // -1: no such variable
  bool first;
};

class CmosFirstBootTest : public CmosBootTest, public testing::WithParamInterface<CounterCase> {};

TEST_P(CmosFirstBootTest, FollowsTheMonotonicCounter) {
  const CounterCase& c = GetParam();
  if (c.size >= 0) CounterPresent((size_t)c.size);
  if (c.ppi) ASSERT_EQ((*PS())->InstallPpi(PS(), variables.Descriptor()), EFI_SUCCESS);
  // Called directly, not through Boot, which would install the variable PPI in the case that needs
  // it missing.
  ASSERT_EQ(CmosPreMemoryEntry(nullptr, PS()), EFI_SUCCESS);
  CmosServices* r = Installed();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(cmos::TestAllFlags(r, CMOS_FIRST_BOOT), c.first);
  EXPECT_EQ(cmos::TestAllFlags(r, CMOS_DEFAULTS_LOADED), c.first);
  EXPECT_EQ(RangeUntouched(), !c.first);
  EXPECT_EQ(RecordAddressInCmos(), (UINT32)(uintptr_t)r) << "stored on every boot of the bootstrap processor";
}

// Sizes 4 and 8 lie on either side of the limit; size 2 shows that a variable smaller than 4 bytes
// also counts as an earlier boot.
INSTANTIATE_TEST_SUITE_P(Counter, CmosFirstBootTest,
                         testing::Values(CounterCase{false, -1, true}, CounterCase{true, -1, true},
                                         CounterCase{true, 8, true}, CounterCase{true, 4, false},
                                         CounterCase{true, 2, false}));

// Bits an earlier boot left in register 0x0E go when this boot finds CMOS sound.
TEST_F(CmosBootTest, SoundCmosClearsTheDiagnosticBitsOfAnEarlierBoot) {
  CounterPresent();
  // 0xC5 is 0xC0 over 0x05. Bit 7 stands for lost power and bit 6 for a bad checksum; only these
  // two may go, so 0x05 must remain.
  rtc.ram[0x0E] = 0xC5;
  ASSERT_NE(Boot(), nullptr);
  EXPECT_EQ(rtc.ram[0x0E], 0x05);
  EXPECT_TRUE(RangeUntouched());
}

TEST_F(CmosBootTest, SecondRunFindsTheRecordAndTouchesNothing) {
  CmosServices* r = Boot();
  ASSERT_NE(r, nullptr);
  ClearTrace();
  // Taken before the second run, to show that CMOS_FOUND_INSTALLED is the only flag it adds.
  UINT32 flags = r->Flags;
  EXPECT_EQ(CmosPreMemoryEntry(nullptr, PS()), EFI_SUCCESS);
  EXPECT_EQ(r->Flags, flags | CMOS_FOUND_INSTALLED);
  EXPECT_TRUE(sim::Machine::Get().trace.empty());
  VOID* second = nullptr;
  // Instances count from 0, so finding instance 1 would mean a second installation.
  EXPECT_NE((*PS())->LocatePpi(PS(), &gCmosServicesPpiGuid, 1, nullptr, &second), EFI_SUCCESS) << "installed once";
}

TEST_F(CmosBootTest, BadChecksumIsRepairedAndLeftOnRecord) {
  CounterPresent();
  // The stored bytes 0x12 and 0x34 disagree with a computed sum of 0, while the range itself stays
  // as it was.
  rtc.ram[0x40] = 0x12;
  rtc.ram[0x41] = 0x34;
  CmosServices* r = Boot();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(rtc.ram[0x40], 0);
  EXPECT_EQ(rtc.ram[0x41], 0);
  EXPECT_TRUE(RangeUntouched()) << "preserved registers keep their values after a bad checksum";
  // The flag describes CMOS as it is now, after the repair. The evidence survives in bit 6 of
  // register 0x0E and in the sticky bits, and the summary below still reports the bad checksum.
  EXPECT_FALSE(cmos::TestAllFlags(r, CMOS_CHECKSUM_BAD));
  EXPECT_TRUE(cmos::TestAllFlags(r, CMOS_DEFAULTS_LOADED));
  EXPECT_FALSE(cmos::TestAllFlags(r, CMOS_MEMORY_MODE));
  EXPECT_EQ(rtc.ram[0x0E] & 0xC0, 0x40);
  EXPECT_EQ(rtc.ram[0x46], 0x06) << "sticky checksum bad and defaults loaded";
  EXPECT_EQ(Status(r).Summary, 0xC0 | CMOS_STATUS_CHECKSUM_BAD | CMOS_STATUS_DEFAULTS_LOADED);
}

// The first-boot load mends the checksum before the recovery path looks; register 0x0E and the
// sticky bits still tell.
TEST_F(CmosBootTest, BadChecksumOnAFirstBootStaysOnRecord) {
  rtc.ram[0x41] = 0x34;
  CmosServices* r = Boot();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(rtc.ram[0x41], 0);
  // A first boot writes every default, the preserved registers' too.
  for (unsigned reg = 0x47; reg <= 0x90; ++reg) EXPECT_EQ(rtc.ram[reg], 0) << std::hex << reg;
  EXPECT_FALSE(cmos::TestAllFlags(r, CMOS_CHECKSUM_BAD));
  EXPECT_EQ(rtc.ram[0x0E] & 0xC0, 0x40);
  // All three causes add up: 0x08 first boot, 0x04 defaults loaded, 0x02 checksum bad.
  EXPECT_EQ(rtc.ram[0x46], 0x0E);
  EXPECT_EQ(Status(r).Summary,
            0xC0 | CMOS_STATUS_CHECKSUM_BAD | CMOS_STATUS_DEFAULTS_LOADED | CMOS_STATUS_FIRST_BOOT);
}

TEST_F(CmosBootTest, BadBatteryWithRtcPowerLostFallsBackToTheImage) {
  CounterPresent();
  // The dead battery is what rules out repair: the next test loses RTC power with a good battery,
  // and there the defaults go to the hardware.
  rtc.SetBattery(false);
  SetRtcPowerLost(true);
  rtc.ram[0x40] = 0x12;
  rtc.ram[0x41] = 0x34;
  CmosServices* r = Boot();
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(cmos::TestAllFlags(r, CMOS_MEMORY_MODE | CMOS_RTC_POWER_LOST));
  EXPECT_FALSE(cmos::TestAnyFlag(r, CMOS_BATTERY_GOOD | CMOS_DEFAULTS_LOADED));
  const UINT8* hobs = Core().HobBuffer();
  // Pool memory comes out of the HOB buffer, so a pointer inside it cannot be the constant table.
  EXPECT_TRUE((const UINT8*)r->DefaultTable > hobs && (const UINT8*)r->DefaultTable < hobs + 256 * 1024)
      << "a pool copy of the table is the image";
  EXPECT_NE(r->DefaultTable, cmos::CmosDefaultTable);

  ClearTrace();
  EXPECT_EQ(cmos::WriteCmos(r, 0x8218, 0x77), EFI_SUCCESS);
  EXPECT_TRUE(sim::Machine::Get().trace.empty()) << "only the image changes";
  UINT8 v = 0;
  EXPECT_EQ(cmos::ReadCmos(r, 0x8218, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 0x77);
  EXPECT_EQ(cmos::ReadCmos(r, 0x30, &v), EFI_DEVICE_ERROR);
  EXPECT_EQ(rtc.ram[0x0E] & 0xC0, 0xC0) << "power lost, and the bad checksum the hardware held";
  EXPECT_EQ(rtc.ram[0x46], 0) << "no sticky bits without a battery";
  EXPECT_EQ(rtc.ram[0x40], 0x12) << "the hardware's checksum is left alone";
  EXPECT_EQ(RecordAddressInCmos(), Pattern(0x42) << 24 | Pattern(0x43) << 16 | Pattern(0x44) << 8 | Pattern(0x45));
  // The image's own checksum is sound, so this boot's flags no longer hold a bad checksum.
  EXPECT_EQ(Status(r).Summary, 0xC0 | CMOS_STATUS_MEMORY_MODE | CMOS_STATUS_BATTERY_BAD | CMOS_STATUS_RTC_POWER_LOST);
  UINT32 address = 0;
  // The image has entries for non-reserved registers only, so it has no place for the address in
  // 0x42-0x45, and both directions must fail in memory mode.
  EXPECT_EQ(cmos::LoadRecordAddress(r, &address), EFI_DEVICE_ERROR);
  EXPECT_EQ(cmos::StoreRecordAddress(r, 0), EFI_DEVICE_ERROR);
}

TEST_F(CmosBootTest, RtcPowerLostOnAFirstBootLoadsDefaultsTwice) {
  SetRtcPowerLost(true);
  rtc.ram[0x0E] = 0x40;  // left by an earlier boot
  CmosServices* r = Boot();
  ASSERT_NE(r, nullptr);
  for (unsigned reg = 0x47; reg <= 0x90; ++reg) EXPECT_EQ(rtc.ram[reg], 0) << std::hex << reg;
  // Both bits change: the old 0x40 goes because the checksum is sound, and 0x80 comes for the
  // power lost on this boot.
  EXPECT_EQ(rtc.ram[0x0E], 0x80);
  EXPECT_EQ(rtc.ram[0x46], 0x0D);
  EXPECT_FALSE(cmos::TestAllFlags(r, CMOS_MEMORY_MODE));
  EXPECT_EQ(Status(r).Summary,
            0xC0 | CMOS_STATUS_RTC_POWER_LOST | CMOS_STATUS_DEFAULTS_LOADED | CMOS_STATUS_FIRST_BOOT);
}

TEST_F(CmosBootTest, OtherProcessorsWriteNoFirstBootDefaultsButStillRecover) {
  SetBootProcessor(false);
  rtc.ram[0x40] = 0x12;
  CmosServices* r = Boot();
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(cmos::TestAllFlags(r, CMOS_BOOT_PROCESSOR));
  // The address registers keep their patterns, since only the bootstrap processor stores the
  // record's address.
  EXPECT_EQ(RecordAddressInCmos(), Pattern(0x42) << 24 | Pattern(0x43) << 16 | Pattern(0x44) << 8 | Pattern(0x45));
  // Only the checksum recovery ran: on a first boot it writes every default.
  EXPECT_EQ(rtc.ram[0x40], 0);
  EXPECT_TRUE(cmos::TestAllFlags(r, CMOS_DEFAULTS_LOADED));
}

TEST_F(CmosBootTest, OtherProcessorsOnASoundCmosChangeNothing) {
  SetBootProcessor(false);
  CmosServices* r = Boot();
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(RangeUntouched());
  EXPECT_FALSE(cmos::TestAllFlags(r, CMOS_DEFAULTS_LOADED));
  EXPECT_EQ(rtc.ram[0x46], 0x08) << "only the first-boot sticky bit";
}

TEST_F(CmosBootTest, PostMemoryEntryPublishesTheHobAndKeepsItInStep) {
  CmosServices* r = Boot();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(CmosPostMemoryEntry(nullptr, PS()), EFI_SUCCESS);
  CmosHob* hob = FindCmosHob();
  ASSERT_NE(hob, nullptr);
  EXPECT_EQ(r->Hob, hob);
  // The length is rounded up to a multiple of 8: 0x19C + 7 = 0x1A3, and masking the low three bits
  // gives 0x1A0, or 416 bytes.
  EXPECT_EQ(hob->Header.Header.HobLength, (0x19C + 7) & ~7) << "412 bytes asked, the HOB list keeps 8-byte steps";
  EXPECT_EQ(hob->Flags, r->Flags);
  EXPECT_TRUE(hob->Flags & CMOS_PERMANENT_MEMORY);
  EXPECT_EQ(hob->Checksum, r->LastChecksum);
  EXPECT_EQ(hob->FirstRegister, 0x40);
  EXPECT_EQ(hob->LastRegister, 0x90);
  EXPECT_EQ(hob->TokenCount, 13);
  // Entry 0 of each list is not used for a register, so the counts are one higher than the
  // registers covered: 1 + 2 (0x40, 0x41) + 74 (0x47-0x90) = 77 here, and 1 + 5 (0x42-0x46) = 6
  // reserved.
  EXPECT_EQ(hob->DefaultCount, 77);
  EXPECT_EQ(hob->PreservedCount, 77);
  EXPECT_EQ(hob->ReservedCount, 6);
  EXPECT_EQ(hob->TokenTable[12], 0x1233);
  EXPECT_EQ(hob->PreservedList[76], 0x90);
  EXPECT_EQ(hob->ReservedList[5], 0x46);
  // The record now reads its lists from the HOB's copies, so a change made through either is seen
  // by both.
  EXPECT_EQ(r->TokenTable, hob->TokenTable);
  EXPECT_EQ(r->DefaultTable, hob->DefaultTable);
  EXPECT_EQ(r->PreservedList, hob->PreservedList);
  EXPECT_EQ(r->ReservedList, hob->ReservedList);
  VOID* signal = nullptr;
  EXPECT_EQ((*PS())->LocatePpi(PS(), &gCmosDataSignalPpiGuid, 0, nullptr, &signal), EFI_SUCCESS);

  // From here on, each change to the record's flags or checksum must reach the HOB at once,
  // through the same calls used before memory.
  cmos::SetFlags(r, CMOS_DEFAULTS_LOADED | CMOS_KEEP_PRESERVED);
  EXPECT_EQ(hob->Flags, r->Flags);
  cmos::ClearFlags(r, CMOS_KEEP_PRESERVED);
  EXPECT_EQ(hob->Flags, r->Flags);
  cmos::WriteChecksum(r, 0x1234);
  EXPECT_EQ(hob->Checksum, 0x1234);
  EXPECT_EQ(RecordAddressInCmos(), (UINT32)(uintptr_t)r);

  // Memory mode after memory uses the HOB's image, with no copy of its own.
  ASSERT_EQ(cmos::SelectStorage(r, CMOS_STORAGE_MEMORY), EFI_SUCCESS);
  EXPECT_EQ(r->DefaultTable, hob->DefaultTable);
  EXPECT_EQ(cmos::WriteCmos(r, 0x8480, 0x99), EFI_SUCCESS);
  // Token 0x8480 reaches register 0x90. Entries 1 and 2 belong to 0x40 and 0x41 and entry 3 to
  // 0x47, so 0x90 has entry 3 + 0x49 = 76.
  EXPECT_EQ(hob->DefaultTable[76], 0x99);
  EXPECT_EQ(rtc.ram[0x90], 0);
}

TEST_F(CmosBootTest, PostMemoryEntryWithoutHobSpaceStillSucceeds) {
  CmosServices* r = Boot();
  ASSERT_NE(r, nullptr);
  const UINT16* tokens = r->TokenTable;
  // Only after Boot, because the record itself needs pool memory.
  ExhaustMemory();
  EXPECT_EQ(CmosPostMemoryEntry(nullptr, PS()), EFI_SUCCESS);
  EXPECT_EQ(r->Hob, nullptr);
  EXPECT_EQ(r->TokenTable, tokens);
  EXPECT_TRUE(cmos::TestAllFlags(r, CMOS_PERMANENT_MEMORY));
  VOID* signal = nullptr;
  // The signal PPI announces the HOB, so without one it must not appear, even though the entry
  // succeeds.
  EXPECT_NE((*PS())->LocatePpi(PS(), &gCmosDataSignalPpiGuid, 0, nullptr, &signal), EFI_SUCCESS);
  // And memory mode cannot be entered over the constant table.
  EXPECT_EQ(cmos::SelectStorage(r, CMOS_STORAGE_MEMORY), EFI_OUT_OF_RESOURCES);
  EXPECT_FALSE(cmos::TestAllFlags(r, CMOS_MEMORY_MODE));
  EXPECT_EQ(r->DefaultTable, cmos::CmosDefaultTable);
}

TEST_F(CmosBootTest, PostMemoryEntryWithoutARecord) {
  EXPECT_EQ(CmosPostMemoryEntry(nullptr, PS()), EFI_NOT_FOUND);
  EXPECT_EQ(FindCmosHob(), nullptr);
}

TEST_F(CmosBootTest, NoPoolForTheRecord) {
  ExhaustMemory();
  // A failed allocation comes out of the entry as EFI_UNSUPPORTED, not as EFI_OUT_OF_RESOURCES.
  EXPECT_EQ(CmosPreMemoryEntry(nullptr, PS()), EFI_UNSUPPORTED);
  EXPECT_EQ(Installed(), nullptr);
}

TEST_F(CmosBootTest, PpiDatabaseFull) {
  // Static, like the descriptor, because the database holds pointers to both.
  static UINT32 dummy = 0;
  static const EFI_PEI_PPI_DESCRIPTOR d = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                           &gEfiPeiStallPpiGuid, &dummy};
  // Installs the same descriptor until the database refuses it; the loop ends because the capacity
  // is finite.
  while (!EfiError((*PS())->InstallPpi(PS(), &d))) {
  }
  EXPECT_EQ(CmosPreMemoryEntry(nullptr, PS()), EFI_UNSUPPORTED);
  EXPECT_EQ(Installed(), nullptr);
}

TEST_F(CmosBootTest, SelectStorageRefusesBothAndLeavesMemoryModeOnRequest) {
  Flags(CMOS_BATTERY_GOOD);
  ClearTrace();
  // The refusal must come before any change, so the flags, the table pointer and the hardware
  // trace are all checked.
  EXPECT_EQ(cmos::SelectStorage(&rec, CMOS_STORAGE_MEMORY | CMOS_STORAGE_HARDWARE), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rec.Flags, CMOS_INITIALIZED | CMOS_BATTERY_GOOD);
  EXPECT_EQ(rec.DefaultTable, cmos::CmosDefaultTable);
  EXPECT_TRUE(sim::Machine::Get().trace.empty());

  ASSERT_EQ(cmos::SelectStorage(&rec, CMOS_STORAGE_MEMORY), EFI_SUCCESS);
  // Kept to show that a repeated request reuses this copy; a second one would drop writes made to
  // the first.
  UINT16* image = rec.DefaultTable;
  EXPECT_EQ(cmos::SelectStorage(&rec, CMOS_STORAGE_MEMORY), EFI_SUCCESS);
  EXPECT_EQ(rec.DefaultTable, image) << "already in memory mode: no second copy";
  EXPECT_EQ(cmos::SelectStorage(&rec, CMOS_STORAGE_HARDWARE), EFI_SUCCESS);
  EXPECT_FALSE(cmos::TestAllFlags(&rec, CMOS_MEMORY_MODE));
}

TEST_F(CmosBootTest, SelectStorageWithoutPoolStaysOnTheHardware) {
  Flags(CMOS_BATTERY_GOOD);
  ExhaustMemory();
  EXPECT_EQ(cmos::SelectStorage(&rec, CMOS_STORAGE_MEMORY), EFI_OUT_OF_RESOURCES);
  EXPECT_FALSE(cmos::TestAllFlags(&rec, CMOS_MEMORY_MODE));
  EXPECT_EQ(rec.DefaultTable, cmos::CmosDefaultTable);
  // The failed switch must leave the record usable: this write goes to the hardware.
  EXPECT_EQ(cmos::WriteCmos(&rec, 0x8480, 0x42), EFI_SUCCESS);
  EXPECT_EQ(rtc.ram[0x90], 0x42);
}

// Defaults are read from the image in memory mode and written to the hardware, after which
// memory mode is back in force.
TEST_F(CmosBootTest, LoadDefaultsWritesTheHardwareAndKeepsMemoryMode) {
  Flags(CMOS_BATTERY_GOOD);
  ASSERT_EQ(cmos::SelectStorage(&rec, CMOS_STORAGE_MEMORY), EFI_SUCCESS);
  // Only the pool copy gets this value, so finding it in the hardware proves that the load read
  // the image. The keep flag is not set, so preserved registers are written too.
  rec.DefaultTable[3] = 0x5E;  // register 0x47
  ASSERT_EQ(cmos::LoadDefaults(&rec), EFI_SUCCESS);
  EXPECT_EQ(rtc.ram[0x47], 0x5E);
  EXPECT_EQ(rtc.ram[0x48], 0);
  EXPECT_EQ(rtc.ram[0x43], Pattern(0x43)) << "reserved";
  EXPECT_TRUE(cmos::TestAllFlags(&rec, CMOS_MEMORY_MODE | CMOS_DEFAULTS_LOADED));
  EXPECT_FALSE(cmos::TestAnyFlag(&rec, CMOS_CHECKSUM_LOCKED | CMOS_DEFAULTS_SHORT));

  // Forty entries, entry 0 included, serve 39 registers: 0x40, 0x41 and 0x47-0x6B. Register 0x6C
  // finds none, and the load stops there with EFI_UNSUPPORTED. CMOS_DEFAULTS_LOADED stays set from
  // the load before.
  rec.DefaultCount = 40;  // shorter than the range
  EXPECT_EQ(cmos::LoadDefaults(&rec), EFI_UNSUPPORTED);
  EXPECT_TRUE(cmos::TestAllFlags(&rec, CMOS_DEFAULTS_SHORT | CMOS_DEFAULTS_LOADED));
}

// A default table shorter than the range is read up to its last entry and no further: here
// it ends flush against an inaccessible page, its entries written where they belong.
TEST_F(CmosBootTest, ShortDefaultTableIsNeverReadPastItsEnd) {
  Flags(CMOS_BATTERY_GOOD);
  constexpr UINT32 kCount = 40;
  std::vector<uint8_t> bytes(kCount * sizeof(UINT16));
  // Writes the low byte of each little-endian entry and leaves the high byte zero. The values run
  // from 0x11 to 0x37, all distinct, so a shift by one entry would show.
  for (UINT32 d = 1; d < kCount; ++d) bytes[2 * d] = (uint8_t)(0x10 + d);
  GuardedBytes table(bytes);
  rec.DefaultTable = reinterpret_cast<UINT16*>(table.data());
  rec.DefaultCount = kCount;
  EXPECT_EQ(cmos::LoadDefaults(&rec), EFI_UNSUPPORTED);
  EXPECT_TRUE(cmos::TestAllFlags(&rec, CMOS_DEFAULTS_SHORT));
  // Entry d belongs to the d-th non-reserved register: 0x40, 0x41, then 0x47 on.
  EXPECT_EQ(rtc.ram[0x40], 0x11);
  EXPECT_EQ(rtc.ram[0x41], 0x12);
  EXPECT_EQ(rtc.ram[0x47], 0x13);
  // With kCount at 40 this is register 0x47 + 36 = 0x6B, which takes entry 39, value 0x37. The
  // register after it, 0x6C, must keep its pattern.
  EXPECT_EQ(rtc.ram[0x47 + kCount - 4], 0x10 + kCount - 1) << "the last entry";
  EXPECT_EQ(rtc.ram[0x47 + kCount - 3], Pattern(0x47 + kCount - 3)) << "no entry for it";
}

}  // namespace
}  // namespace cmostest
