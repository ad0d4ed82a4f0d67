// The volume lists: the boot firmware volume, volumes announced by FV-info PPIs (FFS2 once,
// other formats per announcement, never past eight), and the volume services.
#include <gtest/gtest.h>

#include <deque>

#include "core/ppi_database.h"
#include "core/volumes.h"
#include "pi/ppi/fv_info.h"
#include "tests/core/guard_page.h"
#include "tests/support/core_fixture.h"
#include "tools/fwimage/lib/section.h"
#include "tools/fwimage/lib/volume.h"

using coretest::CoreTest;
using coretest::TestGuid;

namespace {

// Volume headers with nothing after them, each as long as its header.
const EFI_FIRMWARE_VOLUME_HEADER* Fake(uintptr_t n) {
  // Static storage gives each n one lasting address, which the tests compare as the volume's
  // identity. Every call also sets FvLength again, undoing a length a test has changed; n must
  // stay below 32.
  static EFI_FIRMWARE_VOLUME_HEADER headers[32];
  headers[n].FvLength = sizeof(EFI_FIRMWARE_VOLUME_HEADER);
  return &headers[n];
}

// Fixture that feeds volumes in through PPI installs and reads both lists back as plain pointers.
// DispatchFvs takes FFS2 volumes, KnownVolumes takes other formats too, so comparing the two shows
// how an announcement was classed.
class VolumesTest : public CoreTest {
 protected:
  // Installs one FV-info PPI announcing `volume` in `format`.
  void Announce(const EFI_FIRMWARE_VOLUME_HEADER* volume, const EFI_GUID& format = gEfiFirmwareFileSystem2Guid) {
    // The announced size is the header's own FvLength, so volumes sent through here never claim
    // more than was announced.
    infos.push_back({format, const_cast<EFI_FIRMWARE_VOLUME_HEADER*>(volume), (UINT32)volume->FvLength, nullptr, nullptr});
    descs.push_back({EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                     &gEfiPeiFirmwareVolumeInfoPpiGuid, &infos.back()});
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(InstallPpi(PS(), &descs.back()), EFI_SUCCESS);
  }
  std::vector<const void*> Dispatch() {
    std::vector<const void*> v;
    for (UINT32 i = 0; i < P()->DispatchFvCount; i++) v.push_back(P()->DispatchFvs[i].Volume);
    return v;
  }
  std::vector<const void*> Known() {
    return std::vector<const void*>(P()->KnownVolumes, P()->KnownVolumes + P()->KnownVolumeCount);
  }
  // Deques, because push_back leaves earlier elements where they are. Descriptors point into infos
  // and are themselves installed by address, which a growing vector would break.
  std::deque<EFI_PEI_FIRMWARE_VOLUME_INFO_PPI> infos;
  std::deque<EFI_PEI_PPI_DESCRIPTOR> descs;
};

TEST_F(VolumesTest, BootVolumeOpensBothListsAndAnnouncementsFollow) {
  Announce(Fake(1));  // before the callback exists: picked up when it is registered
  RegisterBootFirmwareVolume(P(), Fake(0));
  const EFI_PEI_NOTIFY_DESCRIPTOR* n = P()->PpiSlots[127].Notify;
  // The terminate flag 0x80000000 together with the notify-callback flag 0x20.
  EXPECT_EQ(n->Flags, 0x80000020u);
  EXPECT_EQ(memcmp(n->Guid, &gEfiPeiFirmwareVolumeInfoPpiGuid, 16), 0);
  Announce(Fake(2));
  // The boot volume comes first although Fake(1) was installed before it.
  EXPECT_EQ(Dispatch(), (std::vector<const void*>{Fake(0), Fake(1), Fake(2)}));
  EXPECT_EQ(Known(), (std::vector<const void*>{Fake(0), Fake(1), Fake(2)}));
}

TEST_F(VolumesTest, Ffs2VolumesAreRecordedOnceOtherFormatsPerAnnouncement) {
  RegisterBootFirmwareVolume(P(), Fake(0));
  const EFI_GUID other = TestGuid(0xF5);
  Announce(Fake(1));
  Announce(Fake(1));
  Announce(Fake(0));  // the boot volume itself
  Announce(Fake(2), other);
  Announce(Fake(2), other);
  EXPECT_EQ(Dispatch(), (std::vector<const void*>{Fake(0), Fake(1)}));
  // The repeats of Fake(1) and Fake(0) add nothing, while Fake(2) in the other format is listed
  // twice here and not at all for dispatch.
  EXPECT_EQ(Known(), (std::vector<const void*>{Fake(0), Fake(1), Fake(2), Fake(2)}));
}

TEST_F(VolumesTest, ANinthVolumeIsDroppedNotWrittenPastTheLists) {
  RegisterBootFirmwareVolume(P(), Fake(0));
  // The two neighbours are saved before the lists fill up; a write one entry too far would change
  // them.
  EFI_HOB_HANDOFF_INFO_TABLE* handoff = P()->HandoffHob;     // follows KnownVolumes
  const EFI_PEI_FILE_HANDLE pass0 = P()->PassList[0];         // follows DispatchFvs
  // The boot volume and 1 to 7 make eight, so 8 and 9 find both lists full. Fake(20) then tries
  // the known list alone, through the other format.
  for (uintptr_t i = 1; i <= 9; i++) Announce(Fake(i));
  Announce(Fake(20), TestGuid(0xF5));
  EXPECT_EQ(P()->DispatchFvCount, 8u);
  EXPECT_EQ(P()->KnownVolumeCount, 8u);
  EXPECT_EQ(Dispatch().back(), Fake(7));
  EXPECT_EQ(Known().back(), Fake(7));
  EXPECT_EQ(P()->HandoffHob, handoff);
  EXPECT_EQ(P()->PassList[0], pass0);
  // A full list is reported to the caller of the callback, which the PPI database ignores.
  EFI_PEI_FIRMWARE_VOLUME_INFO_PPI late = {gEfiFirmwareFileSystem2Guid, (VOID*)Fake(30), sizeof(EFI_FIRMWARE_VOLUME_HEADER),
                                           nullptr, nullptr};
  EXPECT_EQ(OnFvInfoPpi(PS(), nullptr, &late), EFI_OUT_OF_RESOURCES);
}

TEST_F(VolumesTest, FindNextVolumeCountsInOrderOfArrival) {
  RegisterBootFirmwareVolume(P(), Fake(0));
  // A format that is not dispatched still counts, so index 1 must find it: the service walks the
  // known volumes.
  Announce(Fake(3), TestGuid(0xF5));
  EFI_PEI_FV_HANDLE v = nullptr;
  EXPECT_EQ((*PS())->FfsFindNextVolume(PS(), 0, &v), EFI_SUCCESS);
  EXPECT_EQ(v, Fake(0));
  EXPECT_EQ((*PS())->FfsFindNextVolume(PS(), 1, &v), EFI_SUCCESS);
  EXPECT_EQ(v, Fake(3));
  EXPECT_EQ((*PS())->FfsFindNextVolume(PS(), 2, &v), EFI_NOT_FOUND);
  // A failed search leaves the caller's handle as it was.
  EXPECT_EQ(v, Fake(3));
  EXPECT_EQ((*PS())->FfsFindNextVolume(PS(), 0, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(VolumesTest, VolumeContainingIsStrictAtTheStartAndTakesTheFirstMatch) {
  // Two overlapping dispatch volumes: A over [0, 0x1000), B over [0x800, 0x2800).
  std::vector<uint64_t> space(0x3000 / 8);
  // Backed by uint64_t elements so that the headers are aligned for their 64-bit fields; 0x3000
  // bytes hold B up to its end at 0x2800.
  uint8_t* base = reinterpret_cast<uint8_t*>(space.data());
  auto* a = reinterpret_cast<EFI_FIRMWARE_VOLUME_HEADER*>(base);
  auto* b = reinterpret_cast<EFI_FIRMWARE_VOLUME_HEADER*>(base + 0x800);
  a->FvLength = 0x1000;
  b->FvLength = 0x2000;
  // The list is filled by hand, bypassing the callback, to get an overlap at exact offsets.
  P()->DispatchFvs[0].Volume = a;
  P()->DispatchFvs[1].Volume = b;
  P()->DispatchFvCount = 2;
  const struct {
    uintptr_t offset;
    const void* want;
  } cases[] = {{0, nullptr}, {1, a}, {0x800, a}, {0xFFF, a}, {0x1000, b}, {0x27FF, b}, {0x2800, nullptr}};
  // Offset 0 is A's own start and does not count as inside. 0x800 and 0xFFF lie within A, which is
  // listed first and wins. 0x1000 is just past A, so B answers up to 0x27FF, and 0x2800 is past
  // both.
  for (const auto& c : cases) {
    const EFI_FIRMWARE_VOLUME_HEADER* found = nullptr;
    EXPECT_EQ(VolumeContaining(P(), (uintptr_t)base + c.offset, &found), c.want != nullptr) << std::hex << c.offset;
    // On a miss the result must stay null, as it was set above.
    EXPECT_EQ(found, c.want);
  }
  // Volumes known only through a non-FFS2 announcement are not dispatch volumes.
  P()->KnownVolumes[0] = Fake(5);
  P()->KnownVolumeCount = 1;
  const EFI_FIRMWARE_VOLUME_HEADER* found = nullptr;
  EXPECT_FALSE(VolumeContaining(P(), (uintptr_t)Fake(5) + 0x10, &found));
}

// An FFS2 volume whose header claims more than was announced, or than lies below the end
// of the address space, joins neither list: its walks would read what nobody vouched for.
TEST_F(VolumesTest, VolumeLongerThanItsAnnouncementIsLeftOut) {
  RegisterBootFirmwareVolume(P(), Fake(0));
  EFI_FIRMWARE_VOLUME_HEADER* v = const_cast<EFI_FIRMWARE_VOLUME_HEADER*>(Fake(1));
  // Bytes from the header to 4 GiB, so a length of room + 1 ends one byte too far. The sum is
  // 64-bit because 1 << 32 does not fit in 32 bits.
  const uint64_t room = (1ull << 32) - (uintptr_t)v;
  // Announcing more than the header claims is accepted, one byte less is not. The last length has
  // all its low 32 bits zero, so a check on a truncated length would take it for 0.
  const struct {
    uint64_t length;
    UINT32 announced;
    bool joins;
  } cases[] = {
      {0x1000, 0x1000, true},  {0x1000, 0x2000, true}, {0x1001, 0x1000, false},
      {0x1000, 0x20, false},   {room + 1, 0xFFFFFFFF, false}, {1ull << 32, 0xFFFFFFFF, false},
  };
  for (const auto& c : cases) {
    // Back to the boot volume alone; otherwise the volume that joined in an earlier case would
    // count as a repeat and the counts would not grow.
    P()->DispatchFvCount = 1;
    P()->KnownVolumeCount = 1;
    // Written through v, without calling Fake(1) again, which would put the short length back.
    v->FvLength = c.length;
    EFI_PEI_FIRMWARE_VOLUME_INFO_PPI info = {gEfiFirmwareFileSystem2Guid, v, c.announced, nullptr, nullptr};
    // The callback is called directly because its status does not come back through InstallPpi.
    EXPECT_EQ(OnFvInfoPpi(PS(), nullptr, &info), c.joins ? EFI_SUCCESS : EFI_VOLUME_CORRUPTED) << std::hex << c.length;
    EXPECT_EQ(P()->DispatchFvCount, c.joins ? 2u : 1u) << std::hex << c.length;
    EXPECT_EQ(P()->KnownVolumeCount, c.joins ? 2u : 1u) << std::hex << c.length;
  }
}

TEST(VolumeInfo, ReportsHeaderFieldsAndTheNameOnlyFromAnExtendedHeader) {
  using namespace fwimage;
  for (bool named : {true, false}) {
    VolumeSpec spec;
    // One flag drives both properties, so the two rounds cover each erase polarity and a volume
    // with and without a name.
    spec.erasePolarity = named;
    if (named) spec.fvName = TestGuid(0xAA);
    GuardedBytes fv(Volume(spec));
    EFI_FV_INFO info;
    // The 0xAB fill makes any field that is not written recognizable afterwards.
    memset(&info, 0xAB, sizeof(info));
    ASSERT_EQ(FfsGetVolumeInfo(fv.data(), &info), EFI_SUCCESS);
    const auto* h = reinterpret_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(fv.data());
    EXPECT_EQ(info.FvAttributes, h->Attributes);
    EXPECT_EQ((info.FvAttributes & EFI_FVB2_ERASE_POLARITY) != 0, named);
    EXPECT_EQ(memcmp(&info.FvFormat, &gEfiFirmwareFileSystem2Guid, 16), 0);
    EXPECT_EQ(info.FvStart, fv.data());
    EXPECT_EQ(info.FvSize, fv.size());
    EFI_GUID untouched;
    memset(&untouched, 0xAB, sizeof(untouched));
    // Without an extended header FvName must still hold the 0xAB fill: the call succeeds and
    // leaves the name alone, so a caller cannot take it as set.
    const EFI_GUID want = named ? TestGuid(0xAA) : untouched;
    EXPECT_EQ(memcmp(&info.FvName, &want, 16), 0);
  }
  EXPECT_EQ(FfsGetVolumeInfo(nullptr, nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
