// Where the DXE core comes from: the boot modes that ask the recovery module for a capsule,
// the capsules that count, and the start instance that sends the DXE IPL to the capsule's
// volume instead of the damaged flash.
#include <gtest/gtest.h>

#include <cstring>

#include "core/hob_list.h"
#include "image/dxe_ipl.h"
#include "pi/boot_mode.h"
#include "pi/recovery_capsule.h"
#include "pi/status_code.h"
#include "recovery/recovery_image.h"
#include "tests/recovery/layout_bed.h"
#include "tests/support/handoff_bed.h"

namespace {

using coretest::DxeCoreFile;
using coretest::HandOffBed;
using coretest::PeimFile;
using coretest::Spec;
using coretest::StatusReport;
using coretest::TestGuid;
using coretest::TestVolume;
using recoverytest::FileOf;
using recoverytest::LayoutFileBytes;
using recoverytest::VolumeOf;

constexpr uint32_t kMajor = 0x80000002u;
// A number rather than a GUID, since FileOf makes the GUID from it; the loader entry set in the
// fixture must use the same number.
constexpr uint32_t kCapsuleCore = 0x51;
const EFI_GUID kFlashCore = TestGuid(0xF1);

// What the recovery module does on its call; set per test.
struct Module {
  // Returned last, after the HOBs are made, so a failing module can still leave a complete capsule
  // behind.
  EFI_STATUS result = EFI_SUCCESS;
  bool makeHob = true;
  uint64_t address = 0;
  uint8_t failed = 0;
  bool allocate = true;  // record the capsule's pages in an allocation HOB
  uint64_t allocatedBytes = RECOVERY_IMAGE_SIZE;
  int calls = 0;
} g_module;

EFI_STATUS EFIAPI LoadCapsule(EFI_PEI_SERVICES** services, EFI_PEI_RECOVERY_MODULE_PPI*) {
  const auto** ps = const_cast<const EFI_PEI_SERVICES**>(services);
  g_module.calls++;
  // The capsule HOB carries no length, so the image's size is judged by this allocation HOB: one
  // page less than RECOVERY_IMAGE_SIZE and the capsule does not count.
  if (g_module.allocate) RecordAllocation(ps, g_module.address, g_module.allocatedBytes, nullptr, EfiBootServicesData);
  if (g_module.makeHob) {
    VOID* hob = nullptr;
    // 24 bytes of GUID HOB header, then 9 of data: the 8-byte address and the Failed byte.
    EXPECT_EQ(CreateHob(ps, EFI_HOB_TYPE_GUID_EXTENSION, 24 + 9, &hob), EFI_SUCCESS);
    auto* capsule = static_cast<RecoveryCapsuleHob*>(hob);
    capsule->Header.Name = RECOVERY_CAPSULE_HOB_GUID;
    capsule->CapsuleAddress = g_module.address;
    capsule->Failed = g_module.failed;
  }
  return g_module.result;
}

// A recovery image whose table publishes one volume holding the capsule's DXE core.
class Image {
 public:
  // Lays out 16 MiB of erased flash with the volume 2 MiB in and the table's file at 15 MiB.
  // Without the table that place stays blank, so the volume is present but nothing lists it.
  explicit Image(bool withTable = true) : storage_(RECOVERY_IMAGE_SIZE / 8) {
    std::memset(Data(), 0xFF, RECOVERY_IMAGE_SIZE);
    const fwimage::Bytes volume = VolumeOf({FileOf(kCapsuleCore, EFI_FV_FILETYPE_DXE_CORE)}, 0x50);
    std::memcpy(Data() + 0x200000, volume.data(), volume.size());
    // The entry's address belongs to a 16 MiB flash ending at 4 GiB: 0xFF200000 - 0xFF000000 =
    // 0x200000, the same as its offset. The image lies elsewhere in memory, so the volume must be
    // published at the image's base plus 0x200000.
    const fwimage::Bytes layout =
        LayoutFileBytes({{0xFF200000ull, 0x200000, static_cast<uint32_t>(volume.size()), 0, FV_PUBLISH_FOR_DXE}});
    if (withTable) std::memcpy(Data() + 0xF00000, layout.data(), layout.size());
  }
  uint8_t* Data() { return reinterpret_cast<uint8_t*>(storage_.data()); }
  uint64_t Address(uint32_t offset = 0) { return reinterpret_cast<uintptr_t>(Data()) + offset; }

 private:
  std::vector<uint64_t> storage_;
};

// Three flash volumes, each both known to the core and described by an FV HOB, with the flash's
// DXE core in the second. The two lists are separate: recovery hides the HOBs but leaves the known
// volumes, which is why the search needs a start instance beyond them.
class RecoveryImageTest : public ::testing::Test {
 protected:
  RecoveryImageTest()
      : boot_(Spec({PeimFile(TestGuid(1))})), main_(Spec({DxeCoreFile(kFlashCore)})), third_(Spec({PeimFile(TestGuid(3))})) {
    // g_module is global because the PPI function gets no test object; without this reset,
    // settings and the call count would leak from one test into the next.
    g_module = {};
    g_module.address = image_.Address();
    module_.LoadRecoveryCapsule = LoadCapsule;
    for (const TestVolume* v : {&boot_, &main_, &third_}) {
      bed.AddVolume(*v);
      VOID* hob = nullptr;
      EXPECT_EQ(CreateHob(bed.PS(), EFI_HOB_TYPE_FV, sizeof(EFI_HOB_FIRMWARE_VOLUME), &hob), EFI_SUCCESS);
      static_cast<EFI_HOB_FIRMWARE_VOLUME*>(hob)->BaseAddress = reinterpret_cast<uintptr_t>(v->Header());
      static_cast<EFI_HOB_FIRMWARE_VOLUME*>(hob)->Length = v->Header()->FvLength;
    }
    // Distinct entry points show at the jump which DXE core was loaded.
    bed.loader.SetEntry(kFlashCore, 0xF1F1);
    bed.loader.SetEntry(TestGuid(kCapsuleCore), 0x5151);
  }
  void OfferModule() { bed.Install({EFI_PEI_PPI_DESCRIPTOR_PPI, &gEfiPeiRecoveryModulePpiGuid, &module_}); }
  // The mode goes into the hand-off HOB as well as the argument, so the two cannot disagree.
  uint32_t Load(EFI_BOOT_MODE mode) {
    bed.Handoff()->BootMode = mode;
    return LoadRecoveryImage(bed.PS(), mode);
  }
  std::vector<uint64_t> VisibleFvBases() {
    std::vector<uint64_t> bases;
    for (const auto* h : bed.HobsOfType(EFI_HOB_TYPE_FV))
      bases.push_back(reinterpret_cast<const EFI_HOB_FIRMWARE_VOLUME*>(h)->BaseAddress);
    return bases;
  }
  bool Reported(uint32_t value) { return bed.status.Saw(value); }

  HandOffBed bed;
  Image image_;
  TestVolume boot_, main_, third_;
  EFI_PEI_RECOVERY_MODULE_PPI module_{};
};

// The module is offered but must not be called; the result 0 starts the search at the first
// volume.
TEST_F(RecoveryImageTest, NormalBootNeverAsksTheRecoveryModule) {
  OfferModule();
  EXPECT_EQ(Load(EFI_BOOT_WITH_FULL_CONFIGURATION), 0u);
  EXPECT_EQ(g_module.calls, 0);
  EXPECT_TRUE(bed.status.reports.empty());
  EXPECT_EQ(VisibleFvBases().size(), 3u);
}

// Three volumes are known beforehand, at indexes 0 to 2, so the image's volume becomes index 3 and
// 3 is returned. The three flash HOBs turn UNUSED, leaving one FV HOB, for the image's volume.
TEST_F(RecoveryImageTest, CapsuleVolumesReplaceTheFlashAndTheSearchStartsAfterTheKnownOnes) {
  OfferModule();
  EXPECT_EQ(Load(EFI_BOOT_IN_RECOVERY_MODE), 3u);
  EXPECT_EQ(g_module.calls, 1);
  EXPECT_EQ(VisibleFvBases(), (std::vector<uint64_t>{image_.Address(0x200000)}));
  EXPECT_EQ(bed.HobsOfType(EFI_HOB_TYPE_UNUSED).size(), 3u);
  ASSERT_EQ(bed.P()->KnownVolumeCount, 4u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bed.P()->KnownVolumes[3]), image_.Address(0x200000));
  EXPECT_TRUE(bed.status.reports.empty());
}

// The whole path through the DXE IPL: the flash's DXE core lies before the start instance.
class RecoveryHandOffTest : public RecoveryImageTest, public ::testing::WithParamInterface<EFI_BOOT_MODE> {};

TEST_P(RecoveryHandOffTest, HandsOffToTheCapsulesDxeCore) {
  OfferModule();
  bed.Handoff()->BootMode = GetParam();
  EFI_STATUS status = EFI_SUCCESS;
  // A successful hand-off jumps away instead of returning, so Run catches the jump, and status has
  // meaning only if the entry came back.
  sim::RunResult r = bed.Run([&] { status = DxeIplEntry(nullptr, const_cast<EFI_PEI_SERVICES**>(bed.PS()), bed.Handoff()); });
  ASSERT_EQ(r.How, sim::RunResult::LongMode) << std::hex << status;
  EXPECT_EQ(r.Jump.EntryPoint, 0x5151u);
  EXPECT_EQ(bed.loader.loads.size(), 1u);  // the flash's DXE core was never tried
}

INSTANTIATE_TEST_SUITE_P(RecoveryAndFlashUpdate, RecoveryHandOffTest,
                         ::testing::Values(EFI_BOOT_IN_RECOVERY_MODE, EFI_BOOT_ON_FLASH_UPDATE));

struct CapsuleCase {
  const char* what;
  bool offerModule;
  EFI_STATUS result;
  bool makeHob;
  bool zeroAddress;
  uint8_t failed;
  uint64_t allocatedBytes;
  bool table;
  std::vector<uint32_t> reports;
};

// Each case spoils one condition of a good capsule and expects start instance 0, the listed
// reports in order and an untouched FV HOB. The last case gets as far as the missing table, so the
// flash volumes may be hidden only once a table has been found.
TEST_F(RecoveryImageTest, CapsulesThatDoNotCountLeaveTheFlashVolumesAndAreReported) {
  const CapsuleCase cases[] = {
      {"no recovery module", false, EFI_SUCCESS, true, false, 0, RECOVERY_IMAGE_SIZE, true,
       {SC_NO_RECOVERY_MODULE, SC_RECOVERY_FAILED}},
      {"the module fails", true, EFI_DEVICE_ERROR, true, false, 0, RECOVERY_IMAGE_SIZE, true, {SC_RECOVERY_FAILED}},
      {"no capsule HOB", true, EFI_SUCCESS, false, false, 0, RECOVERY_IMAGE_SIZE, true, {SC_RECOVERY_FAILED}},
      {"address 0", true, EFI_SUCCESS, true, true, 0, RECOVERY_IMAGE_SIZE, true, {SC_RECOVERY_FAILED}},
      {"the capsule's byte says failed", true, EFI_SUCCESS, true, false, 1, RECOVERY_IMAGE_SIZE, true,
       {SC_RECOVERY_FAILED}},
      {"fewer than 16 MiB allocated", true, EFI_SUCCESS, true, false, 0, RECOVERY_IMAGE_SIZE - 4096, true,
       {SC_RECOVERY_FAILED}},
      {"no layout table in the image", true, EFI_SUCCESS, true, false, 0, RECOVERY_IMAGE_SIZE, false,
       {SC_RECOVERY_FAILED}},
  };
  for (const CapsuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh for each case, so neither HOBs nor reports carry over.
    HandOffBed local;
    Image image(c.table);
    TestVolume boot(Spec({DxeCoreFile(kFlashCore)}));
    local.AddVolume(boot);
    VOID* hob = nullptr;
    ASSERT_EQ(CreateHob(local.PS(), EFI_HOB_TYPE_FV, sizeof(EFI_HOB_FIRMWARE_VOLUME), &hob), EFI_SUCCESS);
    static_cast<EFI_HOB_FIRMWARE_VOLUME*>(hob)->BaseAddress = reinterpret_cast<uintptr_t>(boot.Header());
    g_module = {};
    g_module.result = c.result;
    g_module.makeHob = c.makeHob;
    // LoadCapsule records the allocation at this same address, so for 0 a full-size allocation HOB
    // exists and the address itself disqualifies the capsule.
    g_module.address = c.zeroAddress ? 0 : image.Address();
    g_module.failed = c.failed;
    g_module.allocatedBytes = c.allocatedBytes;
    EFI_PEI_RECOVERY_MODULE_PPI module{LoadCapsule};
    if (c.offerModule) local.Install({EFI_PEI_PPI_DESCRIPTOR_PPI, &gEfiPeiRecoveryModulePpiGuid, &module});
    local.Handoff()->BootMode = EFI_BOOT_IN_RECOVERY_MODE;
    EXPECT_EQ(LoadRecoveryImage(local.PS(), EFI_BOOT_IN_RECOVERY_MODE), 0u);
    std::vector<StatusReport> want;
    for (uint32_t v : c.reports) want.push_back({kMajor, v});
    EXPECT_EQ(local.status.reports, want);
    EXPECT_EQ(local.HobsOfType(EFI_HOB_TYPE_FV).size(), 1u);  // the flash's volume stays visible
    EXPECT_TRUE(local.HobsOfType(EFI_HOB_TYPE_UNUSED).empty());
  }
}

}  // namespace
