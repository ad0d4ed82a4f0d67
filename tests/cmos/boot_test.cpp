// The CMOS services across a whole boot with migration: the record created before memory is
// found at its new place after it, and the CMOS HOB takes over its tables.
#include <gtest/gtest.h>

#include <cstring>

#include "pi/ppi/cmos_services.h"
#include "tests/sim/cmos_rtc.h"
#include "tests/sim/pci_config.h"
#include "tests/support/core_boot.h"
#include "tests/support/core_fixture.h"

namespace cmostest {
namespace {

using coretest::CoreBoot;
using coretest::CoreFile;
using coretest::PeimFile;
using coretest::TestGuid;

constexpr size_t kMemory = 4 << 20;
const EFI_GUID kCore = TestGuid(0xC0DE), kBefore = TestGuid(0xB4), kMemoryInit = TestGuid(0x111),
               kAfter = TestGuid(0xAF7E);

CmosServices* Locate(const EFI_PEI_SERVICES** ps) {
  VOID* ppi = nullptr;
  EXPECT_EQ((*ps)->LocatePpi(ps, &gCmosServicesPpiGuid, 0, nullptr, &ppi), EFI_SUCCESS);
  return static_cast<CmosServices*>(ppi);
}

class CmosMigrationTest : public ::testing::Test {
 protected:
  CmosMigrationTest() : boot_(Spec(), kCore, kMemory) {
    rtc_.AttachTo(sim::Machine::Get());
    pci_.AttachTo(sim::Machine::Get());
    sim::Machine::Get().msrs[0x1B] = 0xFEE00900u;
    boot_.loader.Add(kMemoryInit, [this](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** ps) {
      EXPECT_EQ((*ps)->InstallPeiMemory(ps, (uintptr_t)boot_.memory.data(), kMemory), EFI_SUCCESS);
      // Temporary RAM goes away with the move, as cache-as-RAM does: nothing may read the
      // list left behind.
      std::memset(boot_.bed.TemporaryRam(), 0xEE, 64 * 1024);
    });
  }
  static fwimage::VolumeSpec Spec() {
    fwimage::VolumeSpec s;
    s.files = {CoreFile(kCore), PeimFile(kBefore), PeimFile(kMemoryInit),
               PeimFile(kAfter, "gEfiPeiMemoryDiscoveredPpiGuid")};
    return s;
  }

  CoreBoot boot_;
  sim::CmosRtc rtc_;
  sim::PciConfig pci_;
};

TEST_F(CmosMigrationTest, RecordMovesWithTheHobListAndTheHobTakesItsTables) {
  CmosServices* before = nullptr;
  boot_.loader.Add(kBefore, [&](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** ps) { before = Locate(ps); });
  CmosServices* after = nullptr;
  boot_.loader.Add(kAfter, [&](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** ps) {
    after = Locate(ps);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->PeiServices, ps);
    ASSERT_NE(after->Hob, nullptr);
    EXPECT_EQ(after->Hob->Flags, after->Flags);
    EXPECT_EQ(after->DefaultTable, after->Hob->DefaultTable);
  });
  EXPECT_TRUE(boot_.bed.Boot());
  ASSERT_NE(before, nullptr);
  ASSERT_NE(after, nullptr);
  EXPECT_NE(before, after);
  EXPECT_TRUE(boot_.memory.Contains(after));
  EXPECT_TRUE(after->Flags & CMOS_PERMANENT_MEMORY);
  EXPECT_EQ((UINT32)(rtc_.ram[0x42] << 24 | rtc_.ram[0x43] << 16 | rtc_.ram[0x44] << 8 | rtc_.ram[0x45]),
            (UINT32)(uintptr_t)after)
      << "the post-memory entry writes the record's new address";
}

// A bad battery with a bad checksum puts the managed range in memory mode before memory; what
// was written to the image then is found again in the moved list and reaches the CMOS HOB's
// image, and the hardware never sees it.
TEST_F(CmosMigrationTest, MemoryImageWrittenBeforeMemoryReachesTheHob) {
  rtc_.SetBattery(false);
  rtc_.ram[0x41] = 0x01;  // a bad checksum
  rtc_.ram[0x90] = 0x11;
  boot_.loader.Add(kBefore, [&](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** ps) {
    CmosServices* r = Locate(ps);
    ASSERT_TRUE(r->Flags & CMOS_MEMORY_MODE);
    EXPECT_EQ(r->WriteCmos(r, 0x8480, 0x99), EFI_SUCCESS);
  });
  UINT8 seen = 0;
  boot_.loader.Add(kAfter, [&](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** ps) {
    CmosServices* r = Locate(ps);
    EXPECT_EQ(r->ReadCmos(r, 0x8480, &seen), EFI_SUCCESS);
    ASSERT_NE(r->Hob, nullptr);
    EXPECT_EQ(r->Hob->DefaultTable[76], 0x99);
  });
  EXPECT_TRUE(boot_.bed.Boot());
  EXPECT_EQ(seen, 0x99);
  EXPECT_EQ(rtc_.ram[0x90], 0x11);
}

}  // namespace
}  // namespace cmostest
