// The walks over the HOB list stay inside it: a HOB whose length runs past the end HOB ends
// the walk, whatever lies beyond.
#include <gtest/gtest.h>

#include "core/hob_list.h"
#include "recovery/publish_volume.h"
#include "recovery/volume_hobs.h"
#include "tests/recovery/layout_bed.h"

using namespace recoverytest;

namespace {

class HobScanTest : public LayoutTest {
 protected:
  EFI_HOB_FIRMWARE_VOLUME* AddFv(uint64_t base) {
    VOID* hob = nullptr;
    EXPECT_EQ(CreateHob(PS(), EFI_HOB_TYPE_FV, sizeof(EFI_HOB_FIRMWARE_VOLUME), &hob), EFI_SUCCESS);
    auto* fv = static_cast<EFI_HOB_FIRMWARE_VOLUME*>(hob);
    fv->BaseAddress = base;
    fv->Length = 0x1000;
    return fv;
  }
};

TEST_F(HobScanTest, AHobRunningPastTheEndOfTheListEndsTheWalk) {
  EFI_HOB_FIRMWARE_VOLUME* first = AddFv(0x1000);
  EFI_HOB_FIRMWARE_VOLUME* damaged = AddFv(0x2000);
  EFI_HOB_FIRMWARE_VOLUME* after = AddFv(0x3000);
  // The damaged HOB's length leads past the end HOB into free memory, where an FV HOB
  // header waits that no walk may take.
  damaged->Header.HobLength = 0x400;
  auto* beyond = reinterpret_cast<EFI_HOB_FIRMWARE_VOLUME*>(reinterpret_cast<uint8_t*>(damaged) + 0x400);
  ASSERT_GT(reinterpret_cast<uintptr_t>(beyond), static_cast<uintptr_t>(Core().Handoff()->EfiEndOfHobList));
  *beyond = {{EFI_HOB_TYPE_FV, sizeof(EFI_HOB_FIRMWARE_VOLUME), 0}, 0x3000, 0x1000};
  HideVolumeHobs(PS(), nullptr);
  EXPECT_EQ(first->Header.HobType, EFI_HOB_TYPE_UNUSED);
  EXPECT_EQ(damaged->Header.HobType, EFI_HOB_TYPE_FV);  // it does not fit the list: not taken
  EXPECT_EQ(after->Header.HobType, EFI_HOB_TYPE_FV);    // and the walk ends there
  EXPECT_EQ(beyond->Header.HobType, EFI_HOB_TYPE_FV);
  FlashLayoutEntry e{0x3000, 0, 0x1000, 0, 0x02};
  EFI_HOB_GENERIC_HEADER* found = nullptr;
  EXPECT_EQ(FindVolumeHob(PS(), &e, &found), EFI_NOT_FOUND);
}

TEST_F(HobScanTest, VolumesOutsideTheAddressSpaceAreRefusedUnread) {
  // Neither address is mapped in this process: reading either header would crash the test.
  for (FlashLayoutEntry e : {FlashLayoutEntry{0xFFFFF000u, 0, 0x2000, 0, 0x02},
                             FlashLayoutEntry{0x100000000ull, 0, 0x1000, 0, 0x02},
                             FlashLayoutEntry{0x1000, 0, 0x20, 0, 0x02}}) {
    EXPECT_EQ(PublishVolume(PS(), &e, TRUE), EFI_VOLUME_CORRUPTED);
  }
}

}  // namespace
