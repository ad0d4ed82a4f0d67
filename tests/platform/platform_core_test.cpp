// The platform entries against the real core services: PPI database, HOB list, the
// ReportStatusCode service and the services-table slots across a refill.
#include <gtest/gtest.h>

#include <cstring>

#include "pi/ppi/cpu_io.h"
#include "pi/ppi/pci_cfg2.h"
#include "pi/ppi/stall.h"
#include "platform/cpu_io.h"
#include "platform/pci_cfg.h"
#include "platform/status_code.h"
#include "tests/sim/machine.h"
#include "tests/sim/pci_config.h"
#include "tests/support/core_fixture.h"

using sim::Machine;

namespace {

// Runs the platform's install entries against the core's own services table, PPI database and HOB
// list. InstallAll publishes the CPU I/O, PCI configuration and status code PPIs. The tests then
// look at the result from the caller's side: through LocatePpi, through the table slots, and
// through ReportStatusCode, whose effects appear as codes on port 0x80, as HOBs and as stall
// calls. This counter records the stalls and is shared by the whole process.
int g_stalls = 0;
// Counts calls rather than the time asked for, and returns at once so the test does not wait.
EFI_STATUS EFIAPI CountStall(const EFI_PEI_SERVICES**, const EFI_PEI_STALL_PPI*, UINTN) {
  ++g_stalls;
  return EFI_SUCCESS;
}

class PlatformCoreTest : public coretest::CoreTest {
 protected:
  // ASSERT_EQ leaves only this helper, so a failure skips the remaining installs while the test
  // itself goes on.
  void InstallAll() {
    ASSERT_EQ(InstallCpuIoPpi(nullptr, PS()), EFI_SUCCESS);
    ASSERT_EQ(InstallPciCfgPpi(nullptr, PS()), EFI_SUCCESS);
    ASSERT_EQ(InstallStatusCodePpi(nullptr, PS()), EFI_SUCCESS);
  }
  // Returns null when the lookup fails, so the caller's comparison fails along with the status
  // check.
  VOID* Locate(const EFI_GUID& guid) {
    VOID* ppi = nullptr;
    EFI_PEI_PPI_DESCRIPTOR* d = nullptr;
    EXPECT_EQ((*PS())->LocatePpi(PS(), &guid, 0, &d, &ppi), EFI_SUCCESS);
    return ppi;
  }
  // Walks the HOB list from the hand-off HOB and collects the error records in list order.
  std::vector<const ErrorStatusCodeHob*> ErrorHobs() {
    std::vector<const ErrorStatusCodeHob*> out;
    auto* h = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(Core().Handoff());
    // HobLength counts bytes, so the step is made on a byte pointer. The end marker stops the walk
    // and is not examined.
    for (; h->HobType != EFI_HOB_TYPE_END_OF_HOB_LIST; h = (const EFI_HOB_GENERIC_HEADER*)((const UINT8*)h + h->HobLength)) {
      auto* g = reinterpret_cast<const ErrorStatusCodeHob*>(h);
      // The type is tested first, because only a GUID extension HOB has a name at this place.
      if (h->HobType == EFI_HOB_TYPE_GUID_EXTENSION &&
          std::memcmp(&g->Header.Name, &gErrorStatusCodeHobGuid, sizeof(EFI_GUID)) == 0) {
        out.push_back(g);
      }
    }
    return out;
  }
};

TEST_F(PlatformCoreTest, EntriesPublishTheirPpisAndSlots) {
  InstallAll();
  EXPECT_EQ(Locate(gEfiPeiCpuIoPpiInstalledGuid), &cpu_io::CpuIoInterface);
  EXPECT_EQ(Locate(gEfiPeiPciCfg2PpiGuid), &pci_cfg::PciCfgInterface);
  EXPECT_NE(Locate(gEfiPeiStatusCodePpiGuid), nullptr);
  EXPECT_EQ((*PS())->CpuIo, &cpu_io::CpuIoInterface);
  EXPECT_EQ((*PS())->PciCfg, &pci_cfg::PciCfgInterface);

  sim::PciConfig pci;
  pci.AttachTo(Machine::Get());
  UINT32 id = 0;
  const EFI_PEI_PCI_CFG2_PPI* cfg = (*PS())->PciCfg;
  // Address 0x001F0000 is device 31, function 0, register 0. The read crosses both published PPIs,
  // configuration first and then CPU I/O, so the right ID proves that the two work together.
  EXPECT_EQ(cfg->Read(PS(), cfg, EfiPeiPciCfgWidthUint32, 0x001F0000, &id), EFI_SUCCESS);
  EXPECT_EQ(id, 0x29188086u);
}

// After the move to memory the table starts again with both slots empty.
TEST_F(PlatformCoreTest, RefillsRestoreSlotsWithoutInstallingAgain) {
  InstallAll();
  // Taken after the install, so a refill that published its PPI a second time would change the
  // count.
  INT32 ppis = P()->PpiCount;
  P()->ServicesTable.CpuIo = nullptr;
  P()->ServicesTable.PciCfg = nullptr;
  EXPECT_EQ(RefillCpuIoSlot(nullptr, PS()), EFI_SUCCESS);
  EXPECT_EQ(RefillPciCfgSlot(nullptr, PS()), EFI_SUCCESS);
  EXPECT_EQ((*PS())->CpuIo, &cpu_io::CpuIoInterface);
  EXPECT_EQ((*PS())->PciCfg, &pci_cfg::PciCfgInterface);
  EXPECT_EQ(P()->PpiCount, ppis);
}

TEST_F(PlatformCoreTest, ReportServiceReachesCheckpointHobAndStall) {
  sim::PostCodeRecorder post;
  // Captures the checkpoint bytes on a single port, in the order they are written.
  Machine::Get().Attach(0x80, 0x80, &post);
  InstallAll();
  // The interface and its descriptor are locals, and have to stay alive until both reports below
  // are done.
  EFI_PEI_STALL_PPI stall{1, CountStall};
  EFI_PEI_PPI_DESCRIPTOR d{0x80000010u, &gEfiPeiStallPpiGuid, &stall};
  ASSERT_EQ((*PS())->InstallPpi(PS(), &d), EFI_SUCCESS);
  // The counter keeps its value between tests, so it starts again just before the reports.
  g_stalls = 0;

  // Both reports emit a checkpoint, 0x55 and then 0x2B, but only this first one leaves a HOB; its
  // type and value are compared below.
  EXPECT_EQ((*PS())->ReportStatusCode(PS(), 0x80000002, 0x030F8002, 0, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ((*PS())->ReportStatusCode(PS(), 0x00000001, 0x00051000, 0, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(post.codes, (std::vector<uint8_t>{0x55, 0x2B}));
  EXPECT_EQ(g_stalls, 11);
  auto hobs = ErrorHobs();
  ASSERT_EQ(hobs.size(), 1u);
  EXPECT_EQ(hobs[0]->Header.Header.HobLength, 32);
  EXPECT_EQ(hobs[0]->CodeType, 0x80000002u);
  EXPECT_EQ(hobs[0]->Value, 0x030F8002u);
}

}  // namespace
