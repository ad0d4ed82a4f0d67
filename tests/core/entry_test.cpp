// The core as SEC enters it: start-up, the end of PEI, and the records it leaves behind.
#include <gtest/gtest.h>

#include <cstring>

#include "core/entry.h"
#include "core/hob_list.h"
#include "core/mem.h"
#include "core/ppi_database.h"
#include "core/services_anchor.h"
#include "core/services_table.h"
#include "pi/ppi/dxe_ipl.h"
#include "tests/sim/machine.h"
#include "tests/support/core_fixture.h"
#include "tests/support/host_peims.h"

namespace {

using coretest::HostLoader;
using coretest::PeimFile;
using coretest::SecBed;
using coretest::StatusRecorder;
using coretest::StatusReport;
using coretest::TestGuid;
using coretest::TestVolume;

using coretest::Spec;

TEST(CoreEntry, BootWithoutPeimsReportsNoMemoryAndNoDxeIplThenHalts) {
  TestVolume bfv(Spec({}));
  SecBed bed(bfv.Header());
  StatusRecorder status;
  bed.AddPpi(status.PpiEntry());
  sim::PostCodeRecorder post;
  sim::Machine::Get().Attach(0x80, 0x80, &post);
  EXPECT_TRUE(bed.Boot());
  ASSERT_FALSE(post.codes.empty());
  EXPECT_EQ(post.codes.front(), CORE_ENTRY_CHECKPOINT);
  std::vector<StatusReport> want{{0x80000002u, SC_MEMORY_NOT_INSTALLED}, {0x80000002u, SC_DXE_IPL_MISSING}};
  EXPECT_EQ(status.reports, want);
}

TEST(CoreEntry, NoPpiListFromSecStillStartsAndHalts) {
  TestVolume bfv(Spec({}));
  SecBed bed(bfv.Header());
  EXPECT_TRUE(bed.Boot());
}

// The first PEIM sees the record as first entry leaves it.
TEST(CoreEntry, FirstPeimSeesTheFirstEntryRecord) {
  const EFI_GUID a = TestGuid(0xA);
  TestVolume bfv(Spec({PeimFile(a)}));
  SecBed bed(bfv.Header());
  HostLoader loader;
  bed.AddPpi(loader.PpiEntry());
  bool ran = false;
  loader.Add(a, [&](EFI_PEI_FILE_HANDLE file, const EFI_PEI_SERVICES** ps) {
    ran = true;
    CorePrivateData* p = PrivateFromServices(ps);
    EXPECT_EQ(file, bfv.File(0));
    EXPECT_EQ(p->RecordTag, CORE_RECORD_TAG);
    EXPECT_EQ(*ps, &p->ServicesTable);
    EXPECT_EQ(ReadServicesAnchor(), ps);
    uint32_t anchor;
    std::memcpy(&anchor, bed.IdtBase() - 4, 4);
    EXPECT_EQ(anchor, (uint32_t)(uintptr_t)ps);
    // The pre-memory list may have filled CpuIo and PciCfg; every other slot is the template's.
    EFI_PEI_SERVICES want = ServicesTableTemplate;
    want.CpuIo = p->ServicesTable.CpuIo;
    want.PciCfg = p->ServicesTable.PciCfg;
    EXPECT_EQ(std::memcmp(&p->ServicesTable, &want, sizeof(EFI_PEI_SERVICES)), 0);
    EXPECT_EQ(p->HandoffHob, static_cast<void*>(bed.TemporaryRam()));
    EXPECT_EQ(p->HandoffHob->BootMode, EFI_BOOT_WITH_FULL_CONFIGURATION);
    EXPECT_EQ(p->DispatchFvCount, 1u);
    EXPECT_EQ(p->DispatchFvs[0].Volume, bfv.Header());
    EXPECT_EQ(p->KnownVolumes[0], bfv.Header());
    // The SEC list first, then the loaded-image record (pool), then the core's loader;
    // the pre-memory list's PPIs follow.
    ASSERT_GE(p->PpiCount, 3);
    EXPECT_EQ(p->PpiSlots[0].Ppi->Guid, &gEfiPeiLoadFilePpiGuid);
    const EFI_PEI_PPI_DESCRIPTOR* image = p->PpiSlots[1].Ppi;
    EXPECT_EQ(image, p->LoadedImageDescriptor);
    EXPECT_TRUE(GuidEquals(image->Guid, &gLastLoadedImagePpiGuid));
    EXPECT_EQ(image->Flags, 0x80000010u);
    EXPECT_EQ(image->Ppi, &p->LoadedImage);
    EXPECT_GT((const uint8_t*)image, bed.TemporaryRam());
    EXPECT_EQ(p->PpiSlots[2].Ppi, p->LoadFileDescriptor);
    // The loaded-image record names this PEIM, published before it was called.
    EXPECT_EQ(p->LoadedImage.FileHandle, (uint32_t)(uintptr_t)file);
    // Security2 in the dispatch region, FV-info among the callbacks.
    EXPECT_EQ(p->DispatchBoundary, 126);
    EXPECT_EQ(p->PpiSlots[127].Notify->Flags, 0x80000040u);
    EXPECT_TRUE(GuidEquals(p->PpiSlots[127].Notify->Guid, &gEfiPeiSecurity2PpiGuid));
    EXPECT_TRUE(GuidEquals(p->PpiSlots[126].Notify->Guid, &gEfiPeiFirmwareVolumeInfoPpiGuid));
    EXPECT_NE(p->ImageLoaderOpsPtr, nullptr);
  });
  EXPECT_TRUE(bed.Boot());
  EXPECT_TRUE(ran);
}

struct IplCalls {
  int count = 0;
  const EFI_PEI_SERVICES** ps = nullptr;
  void* hobList = nullptr;
} g_ipl;

EFI_STATUS EFIAPI ReturningIpl(const EFI_DXE_IPL_PPI*, EFI_PEI_SERVICES** ps, VOID* hobList) {
  ++g_ipl.count;
  g_ipl.ps = const_cast<const EFI_PEI_SERVICES**>(ps);
  g_ipl.hobList = hobList;
  return EFI_SUCCESS;
}

// The IPL's first call installs this PPI before returning.
EFI_PEI_PPI_DESCRIPTOR* g_flagPpi = nullptr;
EFI_STATUS EFIAPI InstallingIpl(const EFI_DXE_IPL_PPI* self, EFI_PEI_SERVICES** ps, VOID* hobs) {
  if (g_ipl.count == 0) InstallPpi(const_cast<const EFI_PEI_SERVICES**>(ps), g_flagPpi);
  return ReturningIpl(self, ps, hobs);
}

// An IPL that returns is called twice with a dispatch in between; then the core gives up.
TEST(CoreEntry, ReturningDxeIplIsCalledTwiceAroundOneMoreDispatch) {
  const EFI_GUID late = TestGuid(0x1A7E);
  const EFI_GUID flag = TestGuid(0xF1A6);
  TestVolume bfv(Spec({PeimFile(late, "F", {{"F", flag}})}));
  SecBed bed(bfv.Header());
  HostLoader loader;
  StatusRecorder status;
  EFI_DXE_IPL_PPI ipl{InstallingIpl};
  g_ipl = {};
  bed.AddPpi(loader.PpiEntry());
  bed.AddPpi(status.PpiEntry());
  bed.AddPpi({EFI_PEI_PPI_DESCRIPTOR_PPI, &gEfiDxeIplPpiGuid, &ipl});
  // The IPL's first return makes the waiting PEIM ready for the second dispatch.
  EFI_PEI_PPI_DESCRIPTOR flagPpi{0x80000010u, &flag, nullptr};
  int lateRuns = 0;
  loader.Add(late, [&](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**) {
    ++lateRuns;
    EXPECT_EQ(g_ipl.count, 1);
  });
  g_flagPpi = &flagPpi;
  ipl.Entry = InstallingIpl;
  EXPECT_TRUE(bed.Boot());
  EXPECT_EQ(g_ipl.count, 2);
  EXPECT_EQ(lateRuns, 1);
  EXPECT_EQ(g_ipl.hobList, static_cast<void*>(bed.TemporaryRam()));
  EXPECT_TRUE(status.Saw(SC_MEMORY_NOT_INSTALLED));
  EXPECT_FALSE(status.Saw(SC_DXE_IPL_MISSING));
}

TEST(RunInitList, CallsEachEntryInOrderUntilTheNullEntry) {
  static std::vector<int> order;
  static const EFI_PEI_SERVICES** seen;
  order.clear();
  struct E {
    static EFI_STATUS EFIAPI One(EFI_PEI_FILE_HANDLE f, const EFI_PEI_SERVICES** ps) {
      EXPECT_EQ(f, nullptr);
      seen = ps;
      order.push_back(1);
      return EFI_INVALID_PARAMETER;  // ignored
    }
    static EFI_STATUS EFIAPI Two(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**) {
      order.push_back(2);
      return EFI_SUCCESS;
    }
  };
  const EFI_PEIM_ENTRY_POINT2 list[] = {E::One, E::Two, E::One, nullptr, E::Two};
  auto* ps = reinterpret_cast<const EFI_PEI_SERVICES**>(0x1234);
  RunInitList(list, ps);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(seen, ps);
}

// Shadow callbacks: run at Callback + (new entry - linked entry), only when the PEIM moved.
class ShadowCallbackTest : public coretest::CoreTest {};

std::vector<std::pair<EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**>> g_callbacks;
EFI_STATUS EFIAPI ShadowCallback(EFI_PEI_FILE_HANDLE f, const EFI_PEI_SERVICES** ps) {
  g_callbacks.push_back({f, ps});
  return EFI_SUCCESS;
}

TEST_F(ShadowCallbackTest, CallsMovedPeimsAtTheRelocatedCallback) {
  const EFI_GUID moved = TestGuid(1), stayed = TestGuid(2);
  TestVolume fv(Spec({PeimFile(moved), PeimFile(stayed)}));
  HostLoader loader;
  // The "new" image of `moved` lies 0x40 bytes above its linked entry.
  const uint32_t linked = (uint32_t)(uintptr_t)&ShadowCallback - 0x100;
  loader.SetEntry(moved, linked + 0x40);
  loader.SetEntry(stayed, linked);
  ASSERT_EQ(InstallPpi(PS(), loader.Descriptor()), EFI_SUCCESS);
  auto addHob = [&](uint32_t file, uint32_t callback) {
    VOID* hob = nullptr;
    ASSERT_EQ(CreateHob(PS(), EFI_HOB_TYPE_GUID_EXTENSION, sizeof(ShadowCallbackHob), &hob), EFI_SUCCESS);
    auto* h = static_cast<ShadowCallbackHob*>(hob);
    h->Header.Name = gShadowCallbackHobGuid;
    h->File = file;
    h->LinkedEntry = linked;
    h->Callback = callback;
  };
  const uint32_t oldCallback = (uint32_t)(uintptr_t)&ShadowCallback - 0x40;
  addHob(0, oldCallback);                                       // no file: skipped
  addHob((uint32_t)(uintptr_t)fv.File(1), oldCallback);         // delta 0: not called
  addHob((uint32_t)(uintptr_t)fv.File(0), oldCallback);         // called at ShadowCallback
  addHob((uint32_t)(uintptr_t)fv.File(0), oldCallback);         // each HOB on its own
  g_callbacks.clear();
  RunShadowCallbacks(PS());
  ASSERT_EQ(g_callbacks.size(), 2u);
  EXPECT_EQ(g_callbacks[0].first, fv.File(0));
  EXPECT_EQ(g_callbacks[0].second, PS());
  EXPECT_EQ(loader.loads.size(), 3u);
}

std::vector<EFI_PEI_FILE_HANDLE> g_loadRequests;
EFI_STATUS EFIAPI RecordingLoader(const EFI_PEI_LOAD_FILE_PPI*, EFI_PEI_FILE_HANDLE file, EFI_PHYSICAL_ADDRESS*,
                                  UINT64*, EFI_PHYSICAL_ADDRESS*, UINT32*) {
  g_loadRequests.push_back(file);
  return EFI_NOT_FOUND;
}

// A shadow HOB holding only its name: read past its length, its File would be the next
// HOB's header (type 4, length 36), a handle that is never handed to the loader.
TEST_F(ShadowCallbackTest, HobTooShortForItsFieldsIsPassedOver) {
  EFI_PEI_LOAD_FILE_PPI loader{RecordingLoader};
  EFI_PEI_PPI_DESCRIPTOR loaderPpi{0x80000010u, &gEfiPeiLoadFilePpiGuid, &loader};
  ASSERT_EQ(InstallPpi(PS(), &loaderPpi), EFI_SUCCESS);
  VOID* hob = nullptr;
  ASSERT_EQ(CreateHob(PS(), EFI_HOB_TYPE_GUID_EXTENSION, sizeof(EFI_HOB_GUID_TYPE), &hob), EFI_SUCCESS);
  static_cast<EFI_HOB_GUID_TYPE*>(hob)->Name = gShadowCallbackHobGuid;
  ASSERT_EQ(CreateHob(PS(), EFI_HOB_TYPE_GUID_EXTENSION, 36, &hob), EFI_SUCCESS);
  static_cast<EFI_HOB_GUID_TYPE*>(hob)->Name = TestGuid(3);
  g_loadRequests.clear();
  g_callbacks.clear();
  RunShadowCallbacks(PS());
  EXPECT_TRUE(g_loadRequests.empty());
  EXPECT_TRUE(g_callbacks.empty());
}

}  // namespace
