// The DXE IPL's Entry: every boot-mode path, the DXE core search, the HOBs and PPIs it
// leaves, and what it leaves alone on the paths that do not reach DXE.
#include <gtest/gtest.h>

#include <cstring>

#include "core/mem.h"
#include "core/ppi_database.h"
#include "image/dxe_ipl.h"
#include "image/dxe_ipl_hobs.h"
#include "pi/boot_mode.h"
#include "pi/dxe_handoff.h"
#include "pi/status_code.h"
#include "tests/support/handoff_bed.h"

namespace {

using coretest::DxeCoreFile;
using coretest::HandOffBed;
using coretest::HostVariables2;
using coretest::PeimFile;
using coretest::Spec;
using coretest::StatusReport;
using coretest::TestGuid;
using coretest::TestVolume;

// Runs DxeIplEntry on the host in a simulated PEI environment and checks how the run ended, the
// status it returned, and the HOBs, PPIs and status reports it left. A test builds firmware
// volumes, adds them to a bed, tells the loader which entry points to give or which loads to fail,
// and then enters. The run ends in a recorded jump to long mode or in a plain return. Callbacks
// pass what they saw through file-level globals, so a test that uses them sets them before it
// enters. Tests that loop over hand-offs build a fresh local bed, because HOBs and PPIs of one
// case would otherwise show up in the next.
constexpr uint32_t kProgress = 0x00000001u, kMajor = 0x80000002u;
const EFI_GUID kDxeCore = TestGuid(0xD0E), kOtherCore = TestGuid(0xD0F);

class DxeIplTest : public ::testing::Test {
 protected:
  // The assignment to result happens only if DxeIplEntry returns, so a test checks How first:
  // after a jump to long mode result still holds its initial 0x5A5A.
  sim::RunResult Enter() {
    return bed.Run([&] { result = DxeIplEntry(nullptr, const_cast<EFI_PEI_SERVICES**>(bed.PS()), bed.Handoff()); });
  }
  void BootMode(EFI_BOOT_MODE mode) { bed.Handoff()->BootMode = mode; }
  // Gives the bytes after the 24-byte GUID HOB header. Anything but exactly one such HOB gives an
  // empty vector, so comparing with DefaultTable() also fails on a missing or a duplicate table.
  // The length comes from the HOB and would include alignment padding; 24 + 64 = 88 is a multiple
  // of 8, so the default table has none.
  std::vector<uint8_t> MemoryTypeTable() {
    auto hobs = bed.GuidHobs(gEfiMemoryTypeInformationGuid);
    if (hobs.size() != 1) return {};
    const uint8_t* data = reinterpret_cast<const uint8_t*>(hobs[0] + 1);
    return std::vector<uint8_t>(data, data + hobs[0]->Header.HobLength - sizeof(EFI_HOB_GUID_TYPE));
  }
  // Null output pointers make this a pure presence test for instance 0.
  bool EndOfPeiInstalled() { return LocatePpi(bed.PS(), &gEfiEndOfPeiSignalPpiGuid, 0, nullptr, nullptr) == EFI_SUCCESS; }

  HandOffBed bed;
  // A value the tests never expect, so that a run that did not return cannot pass for one that
  // returned success.
  EFI_STATUS result = 0x5A5A;
};

// The 64 is written out, not taken from the array, so a built-in table of another size needs a
// change here and in the size checks of the variable test.
std::vector<uint8_t> DefaultTable() {
  const auto* p = reinterpret_cast<const uint8_t*>(DEFAULT_MEMORY_TYPE_INFORMATION);
  return std::vector<uint8_t>(p, p + 64);
}

// The core is the second file of the second volume, so the search has to pass a volume without one
// and a PEIM before it gets there.
TEST_F(DxeIplTest, NormalBootLoadsTheDxeCoreDescribesItAndSwitches) {
  TestVolume boot(Spec({PeimFile(TestGuid(1))}));
  TestVolume main(Spec({PeimFile(TestGuid(2)), DxeCoreFile(kDxeCore)}));
  bed.AddVolume(boot);
  bed.AddVolume(main);
  bed.loader.SetEntry(kDxeCore, 0x00ABCDEF);
  // Stands for the image loaded before the DXE core; its values match nothing the loader returns,
  // so a record left in place would fail the checks below.
  LoadedImageRecord earlier{0x1000, 0x2000, 0x3000};
  bed.Install({EFI_PEI_PPI_DESCRIPTOR_PPI, &gLastLoadedImagePpiGuid, &earlier});
  sim::RunResult r = Enter();
  ASSERT_EQ(r.How, sim::RunResult::LongMode);
  EXPECT_EQ(r.Jump.EntryPoint, 0x00ABCDEFu);
  EXPECT_EQ(r.Jump.HobList, (uint32_t)(uintptr_t)bed.Handoff());

  // The page tables' allocation comes first, then the module HOB.
  auto modules = bed.HobsOfType(EFI_HOB_TYPE_MEMORY_ALLOCATION);
  // The order matters: the tables are allocated before the core is described, which lets a
  // hand-off without tables return with the list unchanged.
  ASSERT_EQ(modules.size(), 2u);
  EXPECT_EQ(reinterpret_cast<const EFI_HOB_MEMORY_ALLOCATION*>(modules[0])->AllocDescriptor.MemoryType, EfiACPIMemoryNVS);
  const auto* module = reinterpret_cast<const EFI_HOB_MEMORY_ALLOCATION_MODULE*>(modules[1]);
  // 72 bytes are the 8-byte generic header, the 40-byte allocation header, the 16-byte module name
  // and the 8-byte entry point; a plain allocation HOB stops at 48.
  ASSERT_EQ(module->Header.HobLength, 72u);
  EXPECT_TRUE(GuidEquals(&module->MemoryAllocationHeader.Name, &gEfiHobMemoryAllocModuleGuid));
  EXPECT_EQ(module->MemoryAllocationHeader.MemoryBaseAddress, (uintptr_t)main.File(1));  // the host loader's address
  EXPECT_EQ(module->MemoryAllocationHeader.MemoryType, EfiBootServicesCode);
  EXPECT_TRUE(GuidEquals(&module->ModuleName, &kDxeCore));
  EXPECT_EQ(module->EntryPoint, 0x00ABCDEFu);
  EXPECT_EQ(MemoryTypeTable(), DefaultTable());

  // The DXE core replaced the record of the image loaded last.
  EFI_PEI_PPI_DESCRIPTOR* d = nullptr;
  VOID* ppi = nullptr;
  ASSERT_EQ(LocatePpi(bed.PS(), &gLastLoadedImagePpiGuid, 0, &d, &ppi), EFI_SUCCESS);
  // The PPI flag 0x10 together with the end-of-list flag 0x80000000.
  EXPECT_EQ(d->Flags, 0x80000010u);
  const auto* record = static_cast<const LoadedImageRecord*>(ppi);
  EXPECT_EQ(record->ImageAddress, (uintptr_t)main.File(1));
  EXPECT_EQ(record->ImageSize, module->MemoryAllocationHeader.MemoryLength);
  EXPECT_EQ(record->FileHandle, (uint32_t)(uintptr_t)main.File(1));
  // No instance 1 means that the old descriptor was replaced; a second install beside it would
  // leave readers of instance 0 with the earlier image.
  EXPECT_NE(LocatePpi(bed.PS(), &gLastLoadedImagePpiGuid, 1, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(EndOfPeiInstalled());
  // The whole vector is compared, so an extra report or another order fails too.
  EXPECT_EQ(bed.status.reports, (std::vector<StatusReport>{{kProgress, SC_DXE_IPL_ENTERED}, {kProgress, SC_HANDOFF_TO_DXE}}));
}

// A snapshot taken inside the End of PEI callback, because the order of events can no longer be
// told once the run is over. moduleHobs counts all memory-allocation HOBs, the page tables'
// included.
struct EndOfPeiSeen {
  int calls = 0;
  size_t moduleHobs = 0;
  bool handOffReported = false;
} g_endOfPei;
// The notification function has no parameter for test state, so the bed reaches it through this
// pointer. It must point at the bed being run before End of PEI is signalled, and that bed must
// still be alive.
HandOffBed* g_bed = nullptr;

EFI_STATUS EFIAPI OnEndOfPei(const EFI_PEI_SERVICES**, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID*) {
  g_endOfPei.calls++;
  g_endOfPei.moduleHobs = g_bed->HobsOfType(EFI_HOB_TYPE_MEMORY_ALLOCATION).size();
  g_endOfPei.handOffReported = g_bed->status.Saw(SC_HANDOFF_TO_DXE);
  return EFI_SUCCESS;
}

TEST_F(DxeIplTest, EndOfPeiIsSignalledAfterTheHobsAndBeforeTheHandOffReport) {
  TestVolume main(Spec({DxeCoreFile(kDxeCore)}));
  bed.AddVolume(main);
  bed.loader.SetEntry(kDxeCore, 0x1000);
  g_endOfPei = {};
  g_bed = &bed;
  // 0x80000020 is the callback notify flag 0x20 with the end-of-list flag.
  static const EFI_PEI_NOTIFY_DESCRIPTOR notify{0x80000020u, &gEfiEndOfPeiSignalPpiGuid, OnEndOfPei};
  ASSERT_EQ(NotifyPpi(bed.PS(), &notify), EFI_SUCCESS);
  ASSERT_EQ(Enter().How, sim::RunResult::LongMode);
  EXPECT_EQ(g_endOfPei.calls, 1);
  EXPECT_EQ(g_endOfPei.moduleHobs, 2u);  // the page tables' allocation, then the module HOB
  EXPECT_FALSE(g_endOfPei.handOffReported);
}

// The counterpart of the replacement case: with no earlier record to replace, the PPI has to be
// installed anew.
TEST_F(DxeIplTest, WithoutARecordOfTheLastImageTheDxeCoreIsInstalledAsOne) {
  TestVolume main(Spec({DxeCoreFile(kDxeCore)}));
  bed.AddVolume(main);
  bed.loader.SetEntry(kDxeCore, 0x1000);
  ASSERT_EQ(Enter().How, sim::RunResult::LongMode);
  VOID* ppi = nullptr;
  ASSERT_EQ(LocatePpi(bed.PS(), &gLastLoadedImagePpiGuid, 0, nullptr, &ppi), EFI_SUCCESS);
  EXPECT_EQ(static_cast<const LoadedImageRecord*>(ppi)->FileHandle, (uint32_t)(uintptr_t)main.File(0));
}

TEST_F(DxeIplTest, FirstDxeCoreFileThatFailsGivesWayToTheSecond) {
  TestVolume main(Spec({DxeCoreFile(kDxeCore), PeimFile(TestGuid(3)), DxeCoreFile(kOtherCore)}));
  bed.AddVolume(main);
  bed.loader.FailNextLoads(kDxeCore, 1);
  bed.loader.SetEntry(kOtherCore, 0x2222);
  sim::RunResult r = Enter();
  ASSERT_EQ(r.How, sim::RunResult::LongMode);
  EXPECT_EQ(r.Jump.EntryPoint, 0x2222u);
  // One load for the core that fails and one for the core that succeeds; the PEIM between them is
  // never loaded.
  EXPECT_EQ(bed.loader.loads.size(), 2u);
}

// A core file does exist here, but its only load fails, which must end the same way as finding
// none.
TEST_F(DxeIplTest, NoDxeCoreReportsAndReturnsBeforeAnyHobOrPpi) {
  TestVolume boot(Spec({PeimFile(TestGuid(1))}));
  TestVolume main(Spec({DxeCoreFile(kDxeCore)}));
  bed.AddVolume(boot);
  bed.AddVolume(main);
  bed.loader.FailNextLoads(kDxeCore, 1);
  // Counted before entry, since the bed's list need not be empty at the start.
  const size_t hobs = bed.Hobs().size();
  ASSERT_EQ(Enter().How, sim::RunResult::Returned);
  EXPECT_EQ(result, EFI_NOT_FOUND);  // the file walk's, once the failing core is passed
  EXPECT_EQ(bed.Hobs().size(), hobs);
  EXPECT_FALSE(EndOfPeiInstalled());
  EXPECT_EQ(bed.status.reports, (std::vector<StatusReport>{{kProgress, SC_DXE_IPL_ENTERED}, {kMajor, SC_DXE_CORE_NOT_LOADED}}));
}

TEST_F(DxeIplTest, NoVolumeAtAllReturnsTheVolumeSearchStatus) {
  ASSERT_EQ(Enter().How, sim::RunResult::Returned);
  EXPECT_EQ(result, EFI_NOT_FOUND);
  EXPECT_TRUE(bed.status.Saw(SC_DXE_CORE_NOT_LOADED));
}

TEST_F(DxeIplTest, SearchFromAStartInstanceMissesACoreInAnEarlierVolume) {
  TestVolume first(Spec({DxeCoreFile(kDxeCore)}));
  TestVolume second(Spec({PeimFile(TestGuid(4))}));
  TestVolume third(Spec({DxeCoreFile(kOtherCore)}));
  bed.AddVolume(first);
  bed.AddVolume(second);
  // The core in the skipped volume is given an entry point, so a search that wrongly began at
  // instance 0 would find it loadable and not return EFI_NOT_FOUND.
  bed.loader.SetEntry(kDxeCore, 0x1111);
  bed.loader.SetEntry(kOtherCore, 0x3333);
  DxeCoreImage core{};
  EXPECT_EQ(FindDxeCore(bed.PS(), 1, &core), EFI_NOT_FOUND);
  bed.AddVolume(third);
  ASSERT_EQ(FindDxeCore(bed.PS(), 1, &core), EFI_SUCCESS);
  EXPECT_EQ(core.File, third.File(0));
  // Three volumes are instances 0 to 2, so a start at 3 is already past the last one.
  EXPECT_EQ(FindDxeCore(bed.PS(), 3, &core), EFI_NOT_FOUND);
}

// Counts only HOBs that name a loaded module. The length test comes first, and the GUID then tells
// a module from other allocations such as the page tables'.
size_t ModuleHobs(const HandOffBed& bed) {
  size_t n = 0;
  for (auto* h : bed.HobsOfType(EFI_HOB_TYPE_MEMORY_ALLOCATION))
    n += h->HobLength >= 72 && GuidEquals(&reinterpret_cast<const EFI_HOB_MEMORY_ALLOCATION*>(h)->AllocDescriptor.Name,
                                          &gEfiHobMemoryAllocModuleGuid);
  return n;
}

// The ASSERT leaves only this helper, not the calling test, so after a failed CreateHob the test
// goes on without a CPU HOB. Only the address width is set.
void AddCpuHob(HandOffBed& bed, uint8_t bits) {
  VOID* hob = nullptr;
  ASSERT_EQ((*bed.PS())->CreateHob(bed.PS(), EFI_HOB_TYPE_CPU, sizeof(EFI_HOB_CPU), &hob), EFI_SUCCESS);
  static_cast<EFI_HOB_CPU*>(hob)->SizeOfMemorySpace = bits;
}

// A hand-off refused for want of page tables returns before the core is described: the
// core's second call of the IPL then finds the list as the first did, and End of PEI is
// signalled once, by the run that hands off.
TEST_F(DxeIplTest, RefusedHandOffLeavesNoTraceSoThatTheNextRunSignalsEndOfPeiOnce) {
  for (const char* why : {"no pages for the tables", "a width below 32"}) {
    SCOPED_TRACE(why);
    HandOffBed local;
    TestVolume main(Spec({DxeCoreFile(kDxeCore)}));
    local.AddVolume(main);
    local.loader.SetEntry(kDxeCore, 0x1000);
    LoadedImageRecord earlier{0x1000, 0x2000, 0x3000};
    local.Install({EFI_PEI_PPI_DESCRIPTOR_PPI, &gLastLoadedImagePpiGuid, &earlier});
    // Told apart by the first letter of the text, so rewording either string can switch the case
    // it runs.
    const bool noPages = why[0] == 'n';
    if (!noPages) AddCpuHob(local, 31);
    const uint64_t top = local.Handoff()->EfiFreeMemoryTop;
    // Six free pages are too few for the page tables but plenty for small HOBs such as the 72-byte
    // module HOB. A HOB written too early would therefore fit and be noticed, not fail for lack of
    // room.
    if (noPages) local.Handoff()->EfiFreeMemoryTop = local.Handoff()->EfiFreeMemoryBottom + 6 * 4096;
    g_endOfPei = {};
    g_bed = &local;
    static const EFI_PEI_NOTIFY_DESCRIPTOR notify{0x80000020u, &gEfiEndOfPeiSignalPpiGuid, OnEndOfPei};
    ASSERT_EQ(NotifyPpi(local.PS(), &notify), EFI_SUCCESS);
    const size_t hobs = local.Hobs().size();
    auto enter = [&] {
      return local.Run([&] { result = DxeIplEntry(nullptr, const_cast<EFI_PEI_SERVICES**>(local.PS()), local.Handoff()); });
    };
    // The second run stands for the core calling the IPL again; the same checks hold only if the
    // first left nothing behind.
    for (int run = 0; run < 2; run++) {
      ASSERT_EQ(enter().How, sim::RunResult::Returned);
      EXPECT_EQ(result, EFI_NOT_FOUND);
      EXPECT_EQ(local.Hobs().size(), hobs) << "run " << run;
      EXPECT_EQ(ModuleHobs(local), 0u);
      EXPECT_TRUE(local.GuidHobs(gEfiMemoryTypeInformationGuid).empty());
      EXPECT_EQ(g_endOfPei.calls, 0);
      VOID* ppi = nullptr;
      ASSERT_EQ(LocatePpi(local.PS(), &gLastLoadedImagePpiGuid, 0, nullptr, &ppi), EFI_SUCCESS);
      // Compares the address, not the contents: the earlier record itself must still be the
      // installed one.
      EXPECT_EQ(ppi, &earlier);
    }
    EXPECT_FALSE(local.status.Saw(SC_HANDOFF_TO_DXE));
    EXPECT_EQ(local.status.reports.back(), (StatusReport{kMajor, SC_DXE_HANDOFF_FAILED}));
    // The width case stops here, since its CPU HOB stays in the list and would have the hand-off
    // refused again.
    if (!noPages) continue;
    // With the memory given back, a third run on the same bed succeeds, and the single signal and
    // single HOBs below show that the refused runs added none.
    local.Handoff()->EfiFreeMemoryTop = top;
    ASSERT_EQ(enter().How, sim::RunResult::LongMode);
    EXPECT_EQ(g_endOfPei.calls, 1);
    EXPECT_EQ(ModuleHobs(local), 1u);
    EXPECT_EQ(local.GuidHobs(gEfiMemoryTypeInformationGuid).size(), 1u);
  }
}

TEST_F(DxeIplTest, WidthAbove48HandsOffWithThe48BitSpaceMapped) {
  TestVolume main(Spec({DxeCoreFile(kDxeCore)}));
  bed.AddVolume(main);
  bed.loader.SetEntry(kDxeCore, 0x1000);
  // 52 is more than four-level paging can translate, so the width has to be cut to 48 bits.
  AddCpuHob(bed, 52);
  auto& cpuid = sim::Machine::Get().cpuid;
  // The highest extended leaf is reported as 0x80000008, and bit 26 of EDX in leaf 0x80000001
  // announces 1 GB pages. With these the full 48-bit space takes one PML4 page and 512
  // page-directory-pointer pages, about 2 MB; 2 MB pages would need another 262144 directories, 1
  // GB of them.
  cpuid[{0x80000000u, 0}] = {0x80000008u, 0, 0, 0};
  cpuid[{0x80000001u, 0}] = {0, 0, 0, 1u << 26};
  sim::RunResult r = Enter();
  ASSERT_EQ(r.How, sim::RunResult::LongMode);
  const auto* pml4 = reinterpret_cast<const uint64_t*>((uintptr_t)r.Jump.PageTables);
  // The last PML4 entry covers the top 512 GB of the 48-bit space. The pointer pages follow the
  // PML4 page in order, entry i at page i + 1, so entry 511 points at page 512; the 3 is present
  // and writable.
  EXPECT_EQ(pml4[511], (r.Jump.PageTables + 512 * 4096ull) | 3);
  EXPECT_EQ(ModuleHobs(bed), 1u);
}

// The status a search without a loaded core returns: the file walk's once a volume was
// searched, the volume search's when none was. The volume search is made to fail with a
// status of its own so that the two can be told apart.
EFI_PEI_FV_HANDLE g_onlyVolume = nullptr;
// Replaces the volume search and ignores the volumes added to the bed. It gives g_onlyVolume as
// instance 0 and fails for anything beyond it, or at once when the pointer is null.
EFI_STATUS EFIAPI OneVolumeThenDeviceError(const EFI_PEI_SERVICES**, UINTN Instance, EFI_PEI_FV_HANDLE* Volume) {
  if (Instance != 0 || g_onlyVolume == nullptr) return EFI_DEVICE_ERROR;
  *Volume = g_onlyVolume;
  return EFI_SUCCESS;
}

TEST_F(DxeIplTest, NoCoreLoadedReturnsTheLastSearchsStatus) {
  TestVolume main(Spec({PeimFile(TestGuid(1))}));
  bed.P()->ServicesTable.FfsFindNextVolume = OneVolumeThenDeviceError;
  for (bool withVolume : {true, false}) {
    SCOPED_TRACE(withVolume ? "one volume without a core" : "no volume");
    g_onlyVolume = withVolume ? const_cast<EFI_FIRMWARE_VOLUME_HEADER*>(main.Header()) : nullptr;
    DxeCoreImage core{};
    // With a volume, the failed search for instance 1 must not overwrite the EFI_NOT_FOUND of the
    // file walk in instance 0; without one, the device error is the only status there is.
    const EFI_STATUS expected = withVolume ? EFI_NOT_FOUND : EFI_DEVICE_ERROR;
    EXPECT_EQ(FindDxeCore(bed.PS(), 0, &core), expected);
    ASSERT_EQ(Enter().How, sim::RunResult::Returned);
    EXPECT_EQ(result, expected);
  }
}

// Memory-type table: which variable, which size, and the HOBs of earlier modules.
struct TableCase {
  EFI_BOOT_MODE mode;
  const char16_t* name;
  size_t size;
  // True when the HOB must carry the variable's bytes, false when it must carry the 64-byte
  // built-in table.
  bool taken;
};

TEST_F(DxeIplTest, MemoryTypeVariableOfAtMost120BytesIsCopiedWithItsSize) {
  const TableCase cases[] = {
      {EFI_BOOT_WITH_FULL_CONFIGURATION, u"MemoryTypeInformation", 120, true},
      {EFI_BOOT_WITH_FULL_CONFIGURATION, u"MemoryTypeInformation", 121, false},
      {EFI_BOOT_WITH_FULL_CONFIGURATION, u"MemoryTypeInformation", 16, true},
      {EFI_BOOT_ON_S4_RESUME, u"PreviousMemoryTypeInformation", 24, true},
      {EFI_BOOT_ON_S4_RESUME, u"MemoryTypeInformation", 24, false},  // not the one S4 reads
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, mode " << c.mode);
    HandOffBed local;
    TestVolume main(Spec({DxeCoreFile(kDxeCore)}));
    local.AddVolume(main);
    local.loader.SetEntry(kDxeCore, 0x1000);
    local.Handoff()->BootMode = c.mode;
    HostVariables2 vars;
    std::vector<uint8_t> data(c.size);
    // Counts up from 1, so a copy that is short, shifted or taken from the built-in table differs;
    // 121 bytes still fit without wrapping.
    for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i + 1);
    vars.Set(c.name, gEfiMemoryTypeInformationGuid, data);
    // Has the same name under another GUID, so a lookup by name alone could pick up the wrong 8
    // bytes.
    vars.Set(c.name, TestGuid(9), std::vector<uint8_t>(8, 0xEE));  // another vendor's
    local.Install(*vars.Descriptor());
    ASSERT_EQ(local.Run([&] { DxeIplEntry(nullptr, const_cast<EFI_PEI_SERVICES**>(local.PS()), local.Handoff()); }).How,
              sim::RunResult::LongMode);
    auto hobs = local.GuidHobs(gEfiMemoryTypeInformationGuid);
    ASSERT_EQ(hobs.size(), 1u);
    const uint8_t* body = reinterpret_cast<const uint8_t*>(hobs[0] + 1);
    const size_t size = c.taken ? c.size : 64;
    // The HOB length is rounded up to a multiple of 8. The sizes used here already fit: 120 gives
    // 144, 16 gives 40, 24 gives 48 and the default 64 gives 88.
    EXPECT_EQ(hobs[0]->Header.HobLength, (24 + size + 7) / 8 * 8);
    EXPECT_EQ(std::vector<uint8_t>(body, body + size), c.taken ? data : DefaultTable());
    // One request in all cases: a variable that is too large is not asked for again, and S4 does
    // not fall back to the other name.
    ASSERT_EQ(vars.asked.size(), 1u);
    EXPECT_EQ(vars.asked[0], c.mode == EFI_BOOT_ON_S4_RESUME ? u"PreviousMemoryTypeInformation" : u"MemoryTypeInformation");
  }
}

TEST_F(DxeIplTest, EarlierMemoryTypeHobsAreWithdrawnAndOneNewOneFollows) {
  TestVolume main(Spec({DxeCoreFile(kDxeCore)}));
  bed.AddVolume(main);
  bed.loader.SetEntry(kDxeCore, 0x1000);
  std::vector<EFI_HOB_GUID_TYPE*> earlier;
  for (int i = 0; i < 2; i++) {
    VOID* hob = nullptr;
    ASSERT_EQ((*bed.PS())->CreateHob(bed.PS(), EFI_HOB_TYPE_GUID_EXTENSION, 24 + 16, &hob), EFI_SUCCESS);
    earlier.push_back(static_cast<EFI_HOB_GUID_TYPE*>(hob));
    earlier.back()->Name = gEfiMemoryTypeInformationGuid;
  }
  ASSERT_EQ(Enter().How, sim::RunResult::LongMode);
  for (auto* h : earlier) {
    // Withdrawing changes only the type. The length has to stay 24 + 16 = 40, because a walk of
    // the list uses it to step over the unused HOB.
    EXPECT_EQ(h->Header.HobType, EFI_HOB_TYPE_UNUSED);
    EXPECT_EQ(h->Header.HobLength, 40u);
  }
  auto now = bed.GuidHobs(gEfiMemoryTypeInformationGuid);
  ASSERT_EQ(now.size(), 1u);
  // HOBs are appended at rising addresses, so a higher address shows a new HOB and not a reused
  // one.
  EXPECT_GT((const void*)now[0], (const void*)earlier.back());
}

// S3: the resume PPIs in order of preference, then the error report and the reset; never a
// DXE core, a HOB or the End of PEI PPI.
struct ResumeCalls {
  int newer = 0, older = 0;
  const EFI_PEI_SERVICES** ps = nullptr;
  void* self = nullptr;
} g_resume;

// Returns a different error from Resume1, so the status from DxeIplEntry shows which of the two
// was called.
EFI_STATUS EFIAPI Resume2(EFI_PEI_S3_RESUME2_PPI* self) {
  g_resume.newer++;
  g_resume.self = self;
  return EFI_DEVICE_ERROR;
}
EFI_STATUS EFIAPI Resume1(EFI_PEI_SERVICES** ps) {
  g_resume.older++;
  g_resume.ps = const_cast<const EFI_PEI_SERVICES**>(ps);
  return EFI_LOAD_ERROR;
}

TEST_F(DxeIplTest, S3ResumeNeverLooksForDxeAndResetsWhenTheResumeComesBack) {
  TestVolume main(Spec({DxeCoreFile(kDxeCore)}));
  bed.AddVolume(main);
  BootMode(EFI_BOOT_ON_S3_RESUME);
  EFI_PEI_S3_RESUME2_PPI newer{Resume2};
  EFI_PEI_S3_RESUME_PPI older{Resume1};
  // The older PPI is installed first, so preferring the newer one cannot be a result of install
  // order.
  bed.Install({EFI_PEI_PPI_DESCRIPTOR_PPI, &gEfiPeiS3ResumePpiGuid, &older});
  bed.Install({EFI_PEI_PPI_DESCRIPTOR_PPI, &gEfiPeiS3Resume2PpiGuid, &newer});
  g_resume = {};
  const size_t hobs = bed.Hobs().size();
  ASSERT_EQ(Enter().How, sim::RunResult::Returned);
  EXPECT_EQ(g_resume.newer, 1);
  EXPECT_EQ(g_resume.older, 0);
  EXPECT_EQ(g_resume.self, &newer);
  EXPECT_EQ(result, EFI_DEVICE_ERROR);
  // The bed counts the reset and comes back, which is why the run can return and hand on the
  // status of the resume.
  EXPECT_EQ(bed.resets, 1);
  EXPECT_TRUE(bed.loader.loads.empty());
  EXPECT_EQ(bed.Hobs().size(), hobs);
  EXPECT_FALSE(EndOfPeiInstalled());
  EXPECT_EQ(bed.status.reports, (std::vector<StatusReport>{{kProgress, SC_DXE_IPL_ENTERED}, {kMajor, SC_S3_RESUME_RETURNED}}));
}

TEST_F(DxeIplTest, S3ResumeFallsBackToTheOlderPpiWithTheServices) {
  BootMode(EFI_BOOT_ON_S3_RESUME);
  EFI_PEI_S3_RESUME_PPI older{Resume1};
  bed.Install({EFI_PEI_PPI_DESCRIPTOR_PPI, &gEfiPeiS3ResumePpiGuid, &older});
  g_resume = {};
  ASSERT_EQ(Enter().How, sim::RunResult::Returned);
  EXPECT_EQ(g_resume.older, 1);
  // The older interface takes the PEI services where the newer takes its own PPI, so passing the
  // wrong pointer would show here.
  EXPECT_EQ(g_resume.ps, bed.PS());
  EXPECT_EQ(result, EFI_LOAD_ERROR);
  EXPECT_EQ(bed.resets, 1);
}

TEST_F(DxeIplTest, S3ResumeWithoutAResumePpiReportsBothErrorsAndResets) {
  TestVolume main(Spec({DxeCoreFile(kDxeCore)}));
  bed.AddVolume(main);
  BootMode(EFI_BOOT_ON_S3_RESUME);
  ASSERT_EQ(Enter().How, sim::RunResult::Returned);
  EXPECT_EQ(result, EFI_NOT_FOUND);
  EXPECT_EQ(bed.resets, 1);
  EXPECT_TRUE(bed.loader.loads.empty());
  // The missing PPI is reported first, then the path joins the one for a resume that came back,
  // with its own report and the reset.
  EXPECT_EQ(bed.status.reports, (std::vector<StatusReport>{{kProgress, SC_DXE_IPL_ENTERED},
                                                          {kMajor, SC_NO_S3_RESUME_PPI},
                                                          {kMajor, SC_S3_RESUME_RETURNED}}));
}

TEST(InstallDxeIplPpi, InstallsTheEntryUnderItsGuid) {
  HandOffBed bed;
  ASSERT_EQ(InstallDxeIplPpi(nullptr, bed.PS()), EFI_SUCCESS);
  EFI_PEI_PPI_DESCRIPTOR* d = nullptr;
  VOID* ppi = nullptr;
  ASSERT_EQ(LocatePpi(bed.PS(), &gEfiDxeIplPpiGuid, 0, &d, &ppi), EFI_SUCCESS);
  EXPECT_EQ(d->Flags, 0x80000010u);
  EXPECT_EQ(static_cast<const EFI_DXE_IPL_PPI*>(ppi)->Entry, &DxeIplEntry);
}

}  // namespace

namespace {

// The base and the entry point are wider than 32 bits, so a field cut to 32 bits on the way would
// not match.
TEST(BuildDxeCoreModuleHob, FillsEveryFieldOrLeavesTheListAloneWhenNoHobFits) {
  HandOffBed bed;
  const EFI_GUID name = TestGuid(0x77);
  ASSERT_EQ(BuildDxeCoreModuleHob(bed.PS(), 0x123456789ull, 0x4000, EfiBootServicesCode, &name, 0xABCDEF01234ull),
            EFI_SUCCESS);
  auto hobs = bed.HobsOfType(EFI_HOB_TYPE_MEMORY_ALLOCATION);
  ASSERT_EQ(hobs.size(), 1u);
  const auto* m = reinterpret_cast<const EFI_HOB_MEMORY_ALLOCATION_MODULE*>(hobs[0]);
  EXPECT_EQ(m->Header.HobLength, 72u);
  EXPECT_TRUE(GuidEquals(&m->MemoryAllocationHeader.Name, &gEfiHobMemoryAllocModuleGuid));
  EXPECT_EQ(m->MemoryAllocationHeader.MemoryBaseAddress, 0x123456789ull);
  EXPECT_EQ(m->MemoryAllocationHeader.MemoryLength, 0x4000u);
  EXPECT_EQ(m->MemoryAllocationHeader.MemoryType, EfiBootServicesCode);
  // The reserved bytes must be written as zero, not left with whatever the free memory held.
  EXPECT_EQ(std::memcmp(m->MemoryAllocationHeader.Reserved, "\0\0\0\0", 4), 0);
  EXPECT_TRUE(GuidEquals(&m->ModuleName, &name));
  EXPECT_EQ(m->EntryPoint, 0xABCDEF01234ull);

  // 64 free bytes are fewer than the 72 the module HOB needs, so its creation must fail and the
  // number of HOBs stay the same.
  bed.Handoff()->EfiFreeMemoryTop = bed.Handoff()->EfiFreeMemoryBottom + 64;
  const size_t count = bed.Hobs().size();
  EXPECT_EQ(BuildDxeCoreModuleHob(bed.PS(), 0, 0, EfiBootServicesCode, &name, 0), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(bed.Hobs().size(), count);
}

}  // namespace
