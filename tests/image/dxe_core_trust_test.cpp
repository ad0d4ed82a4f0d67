// The DXE IPL asks the Security2 policy about the DXE core before describing it: a refused
// core switches a normal boot to recovery mode (the recovery module then runs and the core
// calls the IPL again); refused in a recovery boot, the recovery has failed.
#include <gtest/gtest.h>

#include "core/ppi_database.h"
#include "image/dxe_ipl.h"
#include "pi/boot_mode.h"
#include "pi/flash_layout.h"
#include "pi/ppi/boot_in_recovery_mode.h"
#include "pi/ppi/security2.h"
#include "pi/status_code.h"
#include "tests/support/handoff_bed.h"

namespace {

using coretest::DxeCoreFile;
using coretest::HandOffBed;
using coretest::Spec;
using coretest::TestGuid;
using coretest::TestVolume;

const EFI_GUID kDxeCore = TestGuid(0xD0E);

struct Asked {
  int calls = 0;
  const void* file = nullptr;
  const void* volume = nullptr;
} g_asked;
EFI_STATUS g_answer = EFI_SUCCESS;

EFI_STATUS EFIAPI Policy(const EFI_PEI_SERVICES**, const EFI_PEI_SECURITY2_PPI*, UINT32, EFI_PEI_FV_HANDLE Volume,
                         EFI_PEI_FILE_HANDLE File, BOOLEAN*) {
  g_asked = {g_asked.calls + 1, File, Volume};
  return g_answer;
}

class DxeCoreTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_asked = {};
    bed.AddVolume(main);
    bed.loader.SetEntry(kDxeCore, 0x1000);
    bed.Install({EFI_PEI_PPI_DESCRIPTOR_PPI, &gEfiPeiSecurity2PpiGuid, &policy});
  }
  sim::RunResult Enter() {
    return bed.Run([&] { result = DxeIplEntry(nullptr, const_cast<EFI_PEI_SERVICES**>(bed.PS()), bed.Handoff()); });
  }

  TestVolume main{Spec({DxeCoreFile(kDxeCore)})};
  HandOffBed bed;
  EFI_PEI_SECURITY2_PPI policy{Policy};
  EFI_STATUS result = 0x5A5A;
};

TEST_F(DxeCoreTrustTest, ACoreThePolicyAdmitsIsHandedControl) {
  g_answer = EFI_SUCCESS;
  EXPECT_EQ(Enter().How, sim::RunResult::LongMode);
  EXPECT_EQ(g_asked.calls, 1);
  EXPECT_EQ(g_asked.file, main.File(0));
  EXPECT_EQ(g_asked.volume, main.Header());
}

TEST_F(DxeCoreTrustTest, ARefusedCoreSwitchesTheBootToRecoveryAndIsNotDescribed) {
  g_answer = EFI_SECURITY_VIOLATION;
  // A flash-layout HOB of the first hand-off pass: the recovery image's pass records its own.
  VOID* hob = nullptr;
  ASSERT_EQ((*bed.PS())->CreateHob(bed.PS(), EFI_HOB_TYPE_GUID_EXTENSION, sizeof(EFI_HOB_GUID_TYPE), &hob), EFI_SUCCESS);
  static_cast<EFI_HOB_GUID_TYPE*>(hob)->Name = FLASH_LAYOUT_HOB_GUID;
  EXPECT_EQ(Enter().How, sim::RunResult::Returned);
  EXPECT_EQ(result, EFI_SECURITY_VIOLATION);
  EXPECT_EQ(bed.Handoff()->BootMode, (EFI_BOOT_MODE)EFI_BOOT_IN_RECOVERY_MODE);
  EXPECT_EQ(LocatePpi(bed.PS(), &gEfiPeiBootInRecoveryModePpiGuid, 0, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(bed.GuidHobs(FLASH_LAYOUT_HOB_GUID).empty());
  EXPECT_TRUE(bed.HobsOfType(EFI_HOB_TYPE_MEMORY_ALLOCATION).empty());  // no module HOB, no page tables
  EXPECT_TRUE(bed.status.Saw(SC_RECOVERY_MODE));
  EXPECT_FALSE(bed.status.Saw(SC_HANDOFF_TO_DXE));
}

TEST_F(DxeCoreTrustTest, ARefusedCoreInARecoveryBootIsTheRecoveryFailing) {
  g_answer = EFI_SECURITY_VIOLATION;
  bed.Handoff()->BootMode = EFI_BOOT_IN_RECOVERY_MODE;
  EXPECT_EQ(Enter().How, sim::RunResult::Returned);
  EXPECT_EQ(result, EFI_SECURITY_VIOLATION);
  EXPECT_TRUE(bed.status.Saw(SC_RECOVERY_FAILED));
  EXPECT_FALSE(bed.status.Saw(SC_HANDOFF_TO_DXE));
}

}  // namespace
