// The PM status HOB: the PM block placed at 0x400 and its first register recorded.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/cpu_io.h"
#include "platform/pci_cfg.h"
#include "platform/pm_status_hob.h"
#include "tests/sim/pci_config.h"
#include "tests/sim/machine.h"
#include "tests/support/core_fixture.h"

using sim::In;
using sim::Machine;
using sim::Out;

namespace {

// PM1 status at 0x400 as a 16-bit register.
class Pm1Status : public sim::Device {
 public:
  // Answers any port and width with the same value. Writes are dropped, so the status stays as the
  // test set it.
  uint32_t Read(uint16_t, uint8_t) override { return value; }
  void Write(uint16_t, uint8_t, uint32_t) override {}
  uint16_t value = 0x8011;
};

class PmStatusHobTest : public coretest::CoreTest {
 protected:
  // RecordPmStatusHob finds the base register through the PciCfg slot, so the CPU I/O and
  // configuration PPIs are installed before a test runs.
  PmStatusHobTest() {
    pci.AttachTo(Machine::Get());
    // Two ports cover the one 16-bit register at 0x400.
    Machine::Get().Attach(0x400, 0x401, &pm);
    InstallCpuIoPpi(nullptr, PS());
    InstallPciCfgPpi(nullptr, PS());
  }
  // Follows HobLength from the hand-off HOB to the end marker and keeps the GUID extension HOBs
  // whose name matches.
  std::vector<const PmStatusHob*> Hobs() {
    std::vector<const PmStatusHob*> out;
    auto* h = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(Core().Handoff());
    for (; h->HobType != EFI_HOB_TYPE_END_OF_HOB_LIST; h = (const EFI_HOB_GENERIC_HEADER*)((const UINT8*)h + h->HobLength)) {
      auto* p = reinterpret_cast<const PmStatusHob*>(h);
      if (h->HobType == EFI_HOB_TYPE_GUID_EXTENSION && std::memcmp(&p->Name, &gPmStatusHobGuid, 16) == 0) out.push_back(p);
    }
    return out;
  }
  // Puts the four bytes at 0x40 to 0x43 straight into the bridge, so the value is stored exactly
  // as given and no port access is recorded.
  void SetPmBase(uint32_t v) {
    for (int i = 0; i < 4; ++i) (*pci.Find(0, 31, 0))[0x40 + i] = (uint8_t)(v >> (8 * i));
  }
  sim::PciConfig pci;
  Pm1Status pm;
};

// The base is already right, so the trace holds one select, one read of the base and one 16-bit
// status read, with no write to the bridge.
TEST_F(PmStatusHobTest, RecordsPm1StatusAtBase0x400) {
  SetPmBase(0x400);
  Machine::Get().trace.clear();
  EXPECT_EQ(RecordPmStatusHob(nullptr, PS()), EFI_SUCCESS);
  EXPECT_EQ(Machine::Get().trace,
            (std::vector<sim::IoAccess>{Out(0xCF8, 4, 0x8000F840u), In(0xCFC, 4, 0x400), In(0x400, 2, 0x8011)}));
  auto hobs = Hobs();
  ASSERT_EQ(hobs.size(), 1u);
  EXPECT_EQ(hobs[0]->Header.HobLength, 32) << "26 bytes asked, rounded to HOB alignment";
  EXPECT_EQ(hobs[0]->Pm1Status, 0x8011);
}

// The chipset reads bit 0 of the base register as 1: 0x401 is not "exactly 0x400", so the
// base is written again, and the bridge keeps it at 0x400.
TEST_F(PmStatusHobTest, Base0x401IsRewritten) {
  SetPmBase(0x401);
  Machine::Get().trace.clear();
  EXPECT_EQ(RecordPmStatusHob(nullptr, PS()), EFI_SUCCESS);
  const auto& t = Machine::Get().trace;
  // Stops the test before t[2] and t[3] are indexed in a trace that is too short.
  ASSERT_GE(t.size(), 4u);
  // The first two entries select and read the base; the next two select it again and write 0x400.
  EXPECT_EQ(t[2], Out(0xCF8, 4, 0x8000F840u));
  EXPECT_EQ(t[3], Out(0xCFC, 4, 0x400));
  EXPECT_EQ((*pci.Find(0, 31, 0))[0x41], 0x04);
  EXPECT_EQ(Hobs().size(), 1u);
}

TEST_F(PmStatusHobTest, OtherBaseIsMovedTo0x400) {
  SetPmBase(0xB001);
  EXPECT_EQ(RecordPmStatusHob(nullptr, PS()), EFI_SUCCESS);
  // The base is written as 0x400, but the register shows bit 0 as 1, so the two low bytes give
  // 0x401.
  EXPECT_EQ((*pci.Find(0, 31, 0))[0x40] | (*pci.Find(0, 31, 0))[0x41] << 8, 0x401);
}

TEST_F(PmStatusHobTest, FailuresLeaveNoHob) {
  // A copy of the interface with only Read replaced. It is a local the slot points to, and is
  // taken out again before the second attempt.
  EFI_PEI_PCI_CFG2_PPI failing = pci_cfg::PciCfgInterface;
  failing.Read = [](const EFI_PEI_SERVICES**, const EFI_PEI_PCI_CFG2_PPI*, EFI_PEI_PCI_CFG_PPI_WIDTH, UINT64,
                    VOID*) -> EFI_STATUS { return EFI_DEVICE_ERROR; };
  P()->ServicesTable.PciCfg = &failing;
  // The error from Read is passed on unchanged, while an empty slot gives EFI_NOT_READY; neither
  // attempt may leave a HOB behind.
  EXPECT_EQ(RecordPmStatusHob(nullptr, PS()), EFI_DEVICE_ERROR);
  P()->ServicesTable.PciCfg = nullptr;
  EXPECT_EQ(RecordPmStatusHob(nullptr, PS()), EFI_NOT_READY);
  EXPECT_TRUE(Hobs().empty());
}

}  // namespace
