// The passes over the layout table before and after memory: publication, the switch to
// recovery mode, copies into memory, and the FV-info records they install.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/hob_list.h"
#include "core/ppi_database.h"
#include "core/volumes.h"
#include "pi/recovery_capsule.h"
#include "pi/boot_mode.h"
#include "pi/ppi/boot_in_recovery_mode.h"
#include "pi/status_code.h"
#include "recovery/fv_info.h"
#include "recovery/layout_table.h"
#include "recovery/publish_volume.h"
#include "recovery/volume_passes.h"
#include "tests/recovery/layout_bed.h"

using namespace recoverytest;

namespace {

constexpr size_t kFlash = 0x80000;

class VolumePassTest : public LayoutTest {
 protected:
  // Collects the records by raising the instance number until LocatePpi fails. The cast from
  // descriptor to record holds only while Descriptor is the first member of FvInfoRecord.
  std::vector<const FvInfoRecord*> FvInfos() {
    std::vector<const FvInfoRecord*> out;
    for (UINTN i = 0;; i++) {
      EFI_PEI_PPI_DESCRIPTOR* d = nullptr;
      VOID* ppi = nullptr;
      if (LocatePpi(PS(), &gEfiPeiFirmwareVolumeInfoPpiGuid, i, &d, &ppi) != EFI_SUCCESS) return out;
      out.push_back(reinterpret_cast<const FvInfoRecord*>(d));
    }
  }
  // n is both the instance asked for and the count so far.
  int RecoveryPpis() {
    int n = 0;
    EFI_PEI_PPI_DESCRIPTOR* d = nullptr;
    VOID* ppi = nullptr;
    while (LocatePpi(PS(), &gEfiPeiBootInRecoveryModePpiGuid, n, &d, &ppi) == EFI_SUCCESS) n++;
    return n;
  }
};

fwimage::Bytes Good(uint32_t name) { return VolumeOf({FileOf(name, EFI_FV_FILETYPE_PEIM)}, name); }

// Flag 0x02 asks for publication before memory, and 0x80 keeps a failure from causing recovery.
// The two blank 0x02 entries both fail, yet the mode switch, its PPI and its report come once; the
// blank 0x82 entry adds nothing.
TEST_F(VolumePassTest, BlankVolumesSwitchToRecoveryOnceAndNoRecoveryEntriesAreSkipped) {
  Flash flash(kFlash, {{Good(1), 0x0000, 0x02}, {{}, 0x10000, 0x02, 0x10000}, {{}, 0x20000, 0x02, 0x10000},
                       {{}, 0x30000, 0x82, 0x10000}},
              0x40000);
  Start(flash);
  EXPECT_EQ(PreMemoryVolumePass(nullptr, PS()), EFI_SUCCESS);
  EXPECT_EQ(BootMode(), EFI_BOOT_IN_RECOVERY_MODE);
  EXPECT_EQ(RecoveryPpis(), 1);
  EXPECT_EQ(Reports(SC_RECOVERY_MODE), 1);
  EXPECT_EQ(FvHobs(), (std::vector<std::pair<uint64_t, uint64_t>>{{flash.Address(0), 0x1000}}));
  EXPECT_EQ(Known(), (std::vector<const void*>{flash.Boot(), flash.Data()}));
}

// The single entry is blank and cannot be published, but bit 0x80 leaves the boot mode, PPIs and
// reports as they were.
TEST_F(VolumePassTest, AFailureMarkedNoRecoveryIsSilent) {
  Flash flash(kFlash, {{{}, 0x10000, 0x82, 0x10000}}, 0x40000);
  Start(flash);
  PreMemoryVolumePass(nullptr, PS());
  PostMemoryVolumePass(nullptr, PS());
  EXPECT_EQ(BootMode(), EFI_BOOT_WITH_FULL_CONFIGURATION);
  EXPECT_EQ(RecoveryPpis(), 0);
  EXPECT_TRUE(recorder.reports.empty());
  EXPECT_TRUE(FvHobs().empty());
}

TEST_F(VolumePassTest, TheFvInfoRecordDescribesTheEntry) {
  Flash flash(kFlash, {{Good(1), 0x0000, 0x02, 0x2000}}, 0x40000);
  Start(flash);
  PreMemoryVolumePass(nullptr, PS());
  auto infos = FvInfos();
  ASSERT_EQ(infos.size(), 1u);
  const FvInfoRecord* r = infos[0];
  // 0x10 marks a PPI descriptor and 0x80000000 ends the list, so each record installs as a list of
  // one.
  EXPECT_EQ(r->Descriptor.Flags, 0x80000010u);
  EXPECT_EQ(r->Descriptor.Ppi, &r->Info);
  EXPECT_EQ(memcmp(&r->Info.FvFormat, &gEfiFirmwareFileSystem2Guid, 16), 0);
  EXPECT_EQ(r->Info.FvInfo, flash.Data());
  EXPECT_EQ(r->Info.FvInfoSize, 0x2000u);  // the table's Size, not the header's
  EXPECT_EQ(r->Info.ParentFvName, nullptr);
  EXPECT_EQ(r->Info.ParentFileName, nullptr);
}

// Bits 0x02 and 0x04 publish in place before and after memory; 0x20 copies after memory. The first
// pass makes 1 HOB and the second adds 3: the first volume again, the second in place since 0x04
// goes before 0x20, and the third as a copy. A volume published by both passes thus has two FV
// HOBs.
TEST_F(VolumePassTest, EachPassPublishesWhatItsFlagsAsk) {
  Flash flash(kFlash,
              {{Good(1), 0x00000, 0x06},    // both passes
               {Good(2), 0x10000, 0x24},    // in place after memory, not copied
               {Good(3), 0x20000, 0x20},    // copied after memory
               {Good(4), 0x30000, 0x08}},   // for DXE only: neither pass
              0x40000);
  Start(flash);
  PreMemoryVolumePass(nullptr, PS());
  EXPECT_EQ(FvHobs().size(), 1u);
  PostMemoryVolumePass(nullptr, PS());
  auto hobs = FvHobs();
  ASSERT_EQ(hobs.size(), 4u);
  EXPECT_EQ(hobs[0].first, flash.Address(0));
  EXPECT_EQ(hobs[1].first, flash.Address(0));
  EXPECT_EQ(hobs[2].first, flash.Address(0x10000));
  const uint8_t* copy = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(hobs[3].first));
  EXPECT_NE(hobs[3].first, flash.Address(0x20000));
  EXPECT_EQ(hobs[3].first % 4096, 0u);
  EXPECT_EQ(memcmp(copy, flash.Data() + 0x20000, 0x1000), 0);
  EXPECT_EQ(FvInfos().size(), 4u);
  // The core dispatches the copy, not the flash volume.
  EXPECT_EQ(Known().back(), copy);
  EXPECT_EQ(BootMode(), EFI_BOOT_WITH_FULL_CONFIGURATION);
}

// The blank volume comes first. On S3 resume 0x20 entries are left out before they are checked, so
// it cannot change the boot mode. In the second run it fails, and the good one behind it is still
// published.
TEST_F(VolumePassTest, OnS3ResumeCopiesAreSkippedAndCannotTriggerRecovery) {
  Flash flash(kFlash, {{{}, 0x10000, 0x20, 0x10000}, {Good(3), 0x20000, 0x20}}, 0x40000);
  Start(flash);
  Core().Handoff()->BootMode = EFI_BOOT_ON_S3_RESUME;
  PostMemoryVolumePass(nullptr, PS());
  EXPECT_TRUE(FvHobs().empty());
  EXPECT_EQ(BootMode(), EFI_BOOT_ON_S3_RESUME);
  Core().Handoff()->BootMode = EFI_BOOT_WITH_FULL_CONFIGURATION;
  PostMemoryVolumePass(nullptr, PS());
  EXPECT_EQ(FvHobs().size(), 1u);
  EXPECT_EQ(BootMode(), EFI_BOOT_IN_RECOVERY_MODE);  // the blank one, copied and checked
}

TEST_F(VolumePassTest, ACopyWithoutPagesIsAFailedPublication) {
  // 0x8000000 is 128 MiB against the fixture's 4 MiB, so the page allocation fails.
  Flash flash(kFlash, {{Good(3), 0x20000, 0x20, 0x8000000}}, 0x40000);  // far more than memory holds
  Start(flash);
  FlashLayoutEntry e = flash.Table()[0];
  EXPECT_EQ(CopyVolumeToMemory(PS(), &e), EFI_OUT_OF_RESOURCES);
  // 0xFFFFF000 + 0x2000 = 0x100001000, past 4 GiB. The range must be checked before the copy,
  // since the source is not memory of this test.
  e.BaseAddress = 0xFFFFF000u;
  e.Size = 0x2000;  // runs past 4 GiB
  EXPECT_EQ(CopyVolumeToMemory(PS(), &e), EFI_VOLUME_CORRUPTED);
}

// A copy takes whole pages for an entry whose Size is no multiple of 4 KiB, and writes
// nothing into the page above (a guard allocated first; pages are handed out downwards).
TEST_F(VolumePassTest, ACopyRoundsItsSizeUpToPages) {
  Flash flash(kFlash, {{Good(3), 0x20000, 0x20, 0x1800}}, 0x40000);
  Start(flash);
  EFI_PHYSICAL_ADDRESS guard = 0;
  ASSERT_EQ((*PS())->AllocatePages(PS(), EfiBootServicesData, 1, &guard), EFI_SUCCESS);
  uint8_t* g = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(guard));
  std::memset(g, 0x5A, 4096);
  FlashLayoutEntry e = flash.Table()[0];
  ASSERT_EQ(CopyVolumeToMemory(PS(), &e), EFI_SUCCESS);
  EXPECT_EQ(e.BaseAddress, guard - 0x2000);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(static_cast<uintptr_t>(e.BaseAddress)), flash.Data() + 0x20000,
                        0x1800),
            0);
  EXPECT_EQ(std::count(g, g + 4096, 0x5A), 4096) << "the copy ran into the page above its own";
}

// The table is read entry by entry inside its file only: an entry that does not lie whole in
// the file, or what follows the file, is no terminator.
TEST(ReadLayoutTable, ReadsNoEntryBeyondItsFile) {
  const std::vector<FlashLayoutEntry> two = {{0xFF000000ull, 0, 0x1000, 0, 0x08}, {0xFF100000ull, 0, 0x1000, 0, 0x08}};
  fwimage::Bytes file = LayoutFileBytes(two, false);
  const uint32_t whole = FLASH_LAYOUT_TABLE_OFFSET + 2 * sizeof(FlashLayoutEntry);
  ASSERT_EQ(file.size(), whole);
  file.resize(whole + sizeof(FlashLayoutEntry), 0);  // a Size of 0 right after the file
  LayoutTable t{};
  EXPECT_EQ(ReadLayoutTable(file.data(), whole, &t), EFI_VOLUME_CORRUPTED);
  EXPECT_EQ(ReadLayoutTable(file.data(), whole + sizeof(FlashLayoutEntry) - 1, &t), EFI_VOLUME_CORRUPTED);
  ASSERT_EQ(ReadLayoutTable(file.data(), whole + sizeof(FlashLayoutEntry), &t), EFI_SUCCESS);
  EXPECT_EQ(t.Count, 2u);
}

TEST_F(VolumePassTest, EmptyAndUnterminatedTablesPublishNothing) {
  // An empty table still has its zero entry, so it is valid with Count 0, unlike the unterminated
  // one below.
  Flash empty(kFlash, {}, 0x40000);
  Start(empty);
  LayoutTable t{};
  ASSERT_EQ(FindFlashLayoutTable(PS(), &t), EFI_SUCCESS);
  EXPECT_EQ(t.Count, 0u);
  PreMemoryVolumePass(nullptr, PS());
  EXPECT_TRUE(FvHobs().empty());
  // A table that runs to the end of its file without a zero Size is refused.
  fwimage::Bytes file = LayoutFileBytes({{0x1000, 0, 0x1000, 0, 0x02}}, false);
  EXPECT_EQ(ReadLayoutTable(file.data(), static_cast<UINT32>(file.size()), &t), EFI_VOLUME_CORRUPTED);
  file = LayoutFileBytes({{0x1000, 0, 0x1000, 0, 0x02}}, true);
  ASSERT_EQ(ReadLayoutTable(file.data(), static_cast<UINT32>(file.size()), &t), EFI_SUCCESS);
  EXPECT_EQ(t.Count, 1u);
  // 44 bytes are the file header (24) and the section header with its GUID (20); the 23 bytes left
  // are one short of an entry. The size passed in, not the larger buffer, must bound the read.
  EXPECT_EQ(ReadLayoutTable(file.data(), 44 + 23, &t), EFI_VOLUME_CORRUPTED);
}

// The first volume's header claims 0x1000 bytes in an entry of 0x800; the second entry's 0x30
// bytes cannot even hold a volume header. Neither gets a HOB, and the failures switch to recovery.
TEST_F(VolumePassTest, AHeaderLongerThanItsEntryIsRefused) {
  Flash flash(kFlash, {{Good(1), 0x0000, 0x02, 0x800}, {Good(2), 0x10000, 0x02, 0x30}}, 0x40000);
  Start(flash);
  PreMemoryVolumePass(nullptr, PS());
  EXPECT_TRUE(FvHobs().empty());
  EXPECT_EQ(BootMode(), EFI_BOOT_IN_RECOVERY_MODE);
}

// The entry at 0xFFEB0000 is rewritten in place to the registered boot volume's address, while the
// one at 0xFFEC0000 stays. Both calls return TRUE, so the result does not tell whether the address
// changed.
TEST_F(VolumePassTest, TheBootBlockEntryFollowsTheBootVolumeToItsNewPlace) {
  // The hook reads only the boot volume's handle, so a handle that maps nothing will do.
  RegisterBootFirmwareVolume(P(), reinterpret_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(0xFFF50000u));
  FlashLayoutEntry e{0xFFEB0000u, 0, 0x10000, 0, 0x02};
  EXPECT_TRUE(RedirectBootBlockVolume(PS(), &e, e.Flags));
  EXPECT_EQ(e.BaseAddress, 0xFFF50000u);
  FlashLayoutEntry other{0xFFEC0000u, 0, 0x10000, 0, 0x02};
  EXPECT_TRUE(RedirectBootBlockVolume(PS(), &other, other.Flags));
  EXPECT_EQ(other.BaseAddress, 0xFFEC0000u);
}

// The boot volume lies in the test's buffer, not at 0xFFF50000, so even the 0xFFEB0000 entry keeps
// its address.
TEST_F(VolumePassTest, WithTheBootVolumeElsewhereTheBootBlockEntryIsUsedAsWritten) {
  Flash flash(kFlash, {}, 0x40000);
  Start(flash);
  FlashLayoutEntry e{0xFFEB0000u, 0, 0x10000, 0, 0x02};
  EXPECT_TRUE(RedirectBootBlockVolume(PS(), &e, e.Flags));
  EXPECT_EQ(e.BaseAddress, 0xFFEB0000u);
}

TEST_F(VolumePassTest, ALoadedCapsuleAnnouncesOnlyVolumesWithADxeCore) {
  Flash flash(kFlash, {{Good(1), 0x0000, 0x02}, {VolumeOf({FileOf(9, EFI_FV_FILETYPE_DXE_CORE)}, 2), 0x10000, 0x02}},
              0x40000);
  Start(flash);
  VOID* hob = nullptr;
  ASSERT_EQ(CreateHob(PS(), EFI_HOB_TYPE_GUID_EXTENSION, sizeof(RecoveryCapsuleHob), &hob), EFI_SUCCESS);
  auto* capsule = static_cast<RecoveryCapsuleHob*>(hob);
  capsule->Header.Name = RECOVERY_CAPSULE_HOB_GUID;
  capsule->CapsuleAddress = 0x100000;
  capsule->Failed = 0;
  FlashLayoutEntry plain = flash.Table()[0], dxe = flash.Table()[1];
  // EFI_VOLUME_FULL is the filter's refusal: the volume is sound but holds no DXE core.
  EXPECT_EQ(InstallFvInfoPpi(PS(), &plain, nullptr, nullptr), EFI_VOLUME_FULL);
  EXPECT_EQ(InstallFvInfoPpi(PS(), &dxe, nullptr, nullptr), EFI_SUCCESS);
  capsule->Failed = 1;  // no capsule after all: the filter passes
  EXPECT_EQ(InstallFvInfoPpi(PS(), &plain, nullptr, nullptr), EFI_SUCCESS);
  // Through the pass the plain volume keeps its FV HOB but is no failure-free publication.
  capsule->Failed = 0;
  // Both FV HOBs exist although the plain volume's FV-info record is refused, so that refusal does
  // not take back the HOB; it counts as a failed publication and switches to recovery.
  PreMemoryVolumePass(nullptr, PS());
  EXPECT_EQ(FvHobs().size(), 2u);
  EXPECT_EQ(BootMode(), EFI_BOOT_IN_RECOVERY_MODE);
}

}  // namespace
