// A recovery boot end to end on the host: the platform's module loads a recovery image into
// pages, the DXE IPL's recovery step runs the hand-off pass over the image's table, and the
// search for the DXE core starts at the image's volume.
#include <gtest/gtest.h>

#include <cstring>

#include "core/hob_list.h"
#include "core/ppi_database.h"
#include "core/volumes.h"
#include "pi/boot_mode.h"
#include "pi/ppi/recovery_module.h"
#include "pi/recovery_capsule.h"
#include "recovery/recovery_image.h"
#include "recovery/volume_passes.h"
#include "tests/recovery/layout_bed.h"

using namespace recoverytest;

namespace {

class RecoveryBootTest : public LayoutTest {
 protected:
  RecoveryBootTest() : LayoutTest(20 * 1024 * 1024) {}

  // The platform's module: copies `image` into pages and records them in a capsule HOB.
  static EFI_STATUS EFIAPI Load(EFI_PEI_SERVICES** Services, EFI_PEI_RECOVERY_MODULE_PPI*) {
    const EFI_PEI_SERVICES** ps = const_cast<const EFI_PEI_SERVICES**>(Services);
    EFI_PHYSICAL_ADDRESS pages = 0;
    EFI_STATUS status = (*ps)->AllocatePages(ps, EfiBootServicesData, RECOVERY_IMAGE_SIZE / 4096, &pages);
    if (status != EFI_SUCCESS) return status;
    std::memcpy(HobAddress<VOID>(pages), image->data(), RECOVERY_IMAGE_SIZE);
    VOID* hob = nullptr;
    status = (*ps)->CreateHob(ps, EFI_HOB_TYPE_GUID_EXTENSION, sizeof(RecoveryCapsuleHob), &hob);
    if (status != EFI_SUCCESS) return status;
    auto* capsule = static_cast<RecoveryCapsuleHob*>(hob);
    capsule->Header.Name = RECOVERY_CAPSULE_HOB_GUID;
    capsule->CapsuleAddress = pages;
    capsule->Failed = 0;
    loadedAt = HobAddress<uint8_t>(pages);
    return EFI_SUCCESS;
  }

  static inline std::vector<uint8_t>* image = nullptr;
  static inline uint8_t* loadedAt = nullptr;
  EFI_PEI_RECOVERY_MODULE_PPI module_{Load};
  EFI_PEI_PPI_DESCRIPTOR moduleDescriptor_{EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                           &gEfiPeiRecoveryModulePpiGuid, &module_};
};

TEST_F(RecoveryBootTest, TheDxeCoreSearchStartsAtTheImagesVolumeAfterTheThreeKnownOnes) {
  auto good = [](uint32_t n) { return VolumeOf({FileOf(n, EFI_FV_FILETYPE_PEIM)}, n); };
  Flash flash(0x80000, {{good(1), 0x00000, 0x02}, {good(2), 0x10000, 0x02}, {{}, 0x20000, 0x02, 0x10000}}, 0x60000);
  Start(flash);
  PreMemoryVolumePass(nullptr, PS());  // the blank one switches to recovery mode
  ASSERT_EQ(BootMode(), EFI_BOOT_IN_RECOVERY_MODE);
  ASSERT_EQ(Known().size(), 3u);
  ASSERT_EQ(FvHobs().size(), 2u);

  std::vector<uint8_t> bytes(RECOVERY_IMAGE_SIZE, 0xFF);
  const fwimage::Bytes peims = good(0x41), dxe = VolumeOf({FileOf(0x51, EFI_FV_FILETYPE_DXE_CORE)}, 0x50);
  std::memcpy(&bytes[0x100000], peims.data(), peims.size());
  std::memcpy(&bytes[0x200000], dxe.data(), dxe.size());
  const fwimage::Bytes layout = LayoutFileBytes({{0xFF100000u, 0x100000, (uint32_t)peims.size(), 0, 0x0A},
                                                 {0xFF200000u, 0x200000, (uint32_t)dxe.size(), 0, 0x08}});
  std::memcpy(&bytes[0xFF0000], layout.data(), layout.size());
  image = &bytes;
  ASSERT_EQ(InstallPpi(PS(), &moduleDescriptor_), EFI_SUCCESS);

  EXPECT_EQ(LoadRecoveryImage(PS(), EFI_BOOT_IN_RECOVERY_MODE), 3u);
  ASSERT_NE(loadedAt, nullptr);
  const uint64_t at = reinterpret_cast<uintptr_t>(loadedAt);
  EXPECT_EQ(FvHobs(), (std::vector<std::pair<uint64_t, uint64_t>>{{at + 0x100000, peims.size()}, {at + 0x200000, dxe.size()}}));
  EFI_PEI_FV_HANDLE volume = nullptr;
  ASSERT_EQ(FfsFindNextVolume(PS(), 3, &volume), EFI_SUCCESS);
  EXPECT_EQ(volume, loadedAt + 0x200000);
  EXPECT_NE(FfsFindNextVolume(PS(), 4, &volume), EFI_SUCCESS);  // the volume without a DXE core stays unknown
  EXPECT_EQ(Reports(0x0303800Au), 0);
  image = nullptr;
  loadedAt = nullptr;
}

}  // namespace
