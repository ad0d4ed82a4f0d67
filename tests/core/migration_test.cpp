// Migration into permanent memory, on the host: the test loader hands back the core's own
// CoreEntry for its file, so the re-entered core runs in this binary on the new stack.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/boot_mode.h"
#include "core/dispatcher.h"
#include "core/end_of_pei.h"
#include "core/entry.h"
#include "core/hob_list.h"
#include "core/ppi_database.h"
#include "core/services_anchor.h"
#include "core/services_table.h"
#include "image/load_file.h"
#include "pi/ppi/dxe_ipl.h"
#include "tests/sim/machine.h"
#include "tests/support/core_boot.h"
#include "tests/support/core_fixture.h"
#include "tests/support/host_peims.h"

namespace {

using coretest::BigBuffer;
using coretest::CoreBoot;
using coretest::CoreFile;
using coretest::HostLoader;
using coretest::PeimFile;
using coretest::SecBed;
using coretest::StatusRecorder;
using coretest::TestGuid;
using coretest::TestVolume;

constexpr size_t kMemory = 4 << 20;

const EFI_GUID kCore = TestGuid(0xC0DE), kShadowed = TestGuid(0x5), kMemoryInit = TestGuid(0x111),
               kAfter = TestGuid(0xAF7E);

struct Seen {
  const EFI_PEI_SERVICES** ps;
  const void* stackLocal;
};

class MigrationTest : public ::testing::Test {
 protected:
  MigrationTest() : boot_(Spec(), kCore, kMemory) {
    boot_.bed.AddPpi(status_.PpiEntry());
    for (int i = 0; i < 256 * 8; ++i) boot_.bed.IdtBase()[i] = (uint8_t)(i * 7);
  }
  static fwimage::VolumeSpec Spec() {
    fwimage::VolumeSpec s;
    s.files = {CoreFile(kCore), PeimFile(kShadowed), PeimFile(kMemoryInit), PeimFile(kAfter)};
    return s;
  }
  void LogRun(char c, const EFI_PEI_SERVICES** ps) {
    int local = 0;
    runs_ += c;
    seen_.push_back({ps, &local});
  }
  void InstallsMemory(UINT64 length) {
    boot_.loader.Add(kMemoryInit, [this, length](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** ps) {
      LogRun('M', ps);
      EXPECT_EQ((*ps)->InstallPeiMemory(ps, (uintptr_t)boot_.memory.data(), length), EFI_SUCCESS);
    });
  }
  bool InStack(const void* p) const { return p >= boot_.memory.data() && p < boot_.memory.data() + (1 << 20); }

  CoreBoot boot_;
  StatusRecorder status_;
  std::string runs_;
  std::vector<Seen> seen_;
};

EFI_PEI_CPU_IO_PPI* const kFakeCpuIo = reinterpret_cast<EFI_PEI_CPU_IO_PPI*>(0xC0010000);
EFI_PEI_PCI_CFG2_PPI* const kFakePciCfg = reinterpret_cast<EFI_PEI_PCI_CFG2_PPI*>(0xC0020000);

TEST_F(MigrationTest, CoreContinuesFromItsMemoryCopyOnTheNewStack) {
  boot_.loader.Add(kShadowed, [this](EFI_PEI_FILE_HANDLE file, const EFI_PEI_SERVICES** ps) {
    LogRun('S', ps);
    if (runs_ == "S") {
      EXPECT_EQ((*ps)->RegisterForShadow(file), EFI_SUCCESS);
      // Stand-ins for the slots the platform fills before memory.
      CorePrivateData* p = PrivateFromServices(ps);
      p->ServicesTable.CpuIo = kFakeCpuIo;
      p->ServicesTable.PciCfg = kFakePciCfg;
    }
  });
  InstallsMemory(kMemory);
  CorePrivateData after{};
  boot_.loader.Add(kAfter, [&](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** ps) {
    LogRun('A', ps);
    std::memcpy(&after, PrivateFromServices(ps), sizeof(after));
    CorePrivateData* p = PrivateFromServices(ps);
    EXPECT_EQ(p->LoadedImageDescriptor->Ppi, &p->LoadedImage);
    // The pool descriptor moved with the HOB list and is still the installed one.
    EFI_PEI_PPI_DESCRIPTOR* image = nullptr;
    EXPECT_EQ(LocatePpi(ps, &gLastLoadedImagePpiGuid, 0, &image, nullptr), EFI_SUCCESS);
    EXPECT_EQ(image, p->LoadedImageDescriptor);
    EXPECT_TRUE(boot_.memory.Contains(image));
    EXPECT_EQ(p->LoadedImage.FileHandle, (uint32_t)(uintptr_t)boot_.bfv.File(3));
    EXPECT_EQ(ReadServicesAnchor(), ps);
    EXPECT_EQ(LocatePpi(ps, &gEfiPeiMemoryDiscoveredPpiGuid, 0, nullptr, nullptr), EFI_SUCCESS);
  });

  EXPECT_TRUE(boot_.bed.Boot());
  // S before memory, M, then in the copy: S again (shadow), and the pass resumes after M.
  EXPECT_EQ(runs_, "SMSA");
  ASSERT_EQ(seen_.size(), 4u);
  EXPECT_EQ(seen_[0].ps, seen_[1].ps);
  EXPECT_FALSE(InStack(seen_[1].stackLocal));
  EXPECT_NE(seen_[2].ps, seen_[1].ps);
  EXPECT_EQ(seen_[2].ps, seen_[3].ps);
  EXPECT_TRUE(InStack(seen_[2].ps));
  EXPECT_TRUE(InStack(seen_[3].stackLocal));

  auto& switches = sim::Machine::Get().stack_switches;
  ASSERT_EQ(switches.size(), 1u);
  // The routine is called through its own type: the copy's ContinueInMemoryCopy.
  EXPECT_EQ(switches[0].Routine, reinterpret_cast<void*>(&ContinueInMemoryCopy));
  EXPECT_EQ(switches[0].NewStackTop, boot_.memory.data() + (1 << 20) - 16);

  // Every service points into the running image again (the CpuIo and PciCfg slots are
  // the post-memory list's to refill).
  EFI_PEI_SERVICES want = ServicesTableTemplate;
  want.CpuIo = after.ServicesTable.CpuIo;
  want.PciCfg = after.ServicesTable.PciCfg;
  EXPECT_EQ(std::memcmp(&after.ServicesTable, &want, sizeof(want)), 0);
  EXPECT_EQ(after.RecordTag, CORE_RECORD_TAG);
  EXPECT_EQ(after.PermanentMemoryReady, 1);
  EXPECT_EQ(after.MigrationDue, 0);
  EXPECT_EQ(after.DispatchFvs[0].Progress[0], PEIM_FINISHED);
  EXPECT_EQ(after.LoadFileDescriptor, &LoadFilePpiDescriptor);
  // The HOB list is in permanent memory, above the new stack.
  EXPECT_EQ((uint8_t*)after.HandoffHob, boot_.memory.data() + (1 << 20));

  // The IDT moved into pool memory with its gates, the anchor in front of it.
  const IdtRegister& idtr = sim::Machine::Get().idtr;
  EXPECT_EQ(idtr.Limit, 256 * 8 - 1);
  const uint8_t* base = reinterpret_cast<const uint8_t*>((uintptr_t)idtr.Base);
  EXPECT_TRUE(boot_.memory.Contains(base));
  EXPECT_EQ(std::memcmp(base, boot_.bed.IdtBase(), 256 * 8), 0);
  uint32_t anchor;
  std::memcpy(&anchor, base - 4, 4);
  EXPECT_EQ(anchor, (uint32_t)(uintptr_t)seen_[3].ps);

  EXPECT_FALSE(status_.Saw(SC_MEMORY_NOT_INSTALLED));
  // The post-memory list installed the DXE IPL, which finds no DXE core here.
  EXPECT_FALSE(status_.Saw(SC_DXE_IPL_MISSING));
  EXPECT_TRUE(status_.Saw(SC_DXE_CORE_NOT_LOADED));
}

// Set while the test below runs: the core file's handle, and the PPI that a callback on
// the loaded-image record installs when that record names the core file.
EFI_PEI_FILE_HANDLE g_coreFile = nullptr;
EFI_PEI_PPI_DESCRIPTOR* g_marker = nullptr;
EFI_STATUS EFIAPI OnImageLoaded(const EFI_PEI_SERVICES** ps, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID* ppi) {
  const auto* image = static_cast<const LoadedImageRecord*>(ppi);
  if (g_marker != nullptr && image->FileHandle == (uint32_t)(uintptr_t)g_coreFile) {
    EXPECT_EQ(InstallPpi(ps, g_marker), EFI_SUCCESS);
    g_marker = nullptr;
  }
  return EFI_SUCCESS;
}

// What the core file's load changes in the record (here a PPI installed by a callback on
// the loaded-image record) reaches the copy the core continues with.
TEST_F(MigrationTest, RecordCopyCarriesWhatTheCoreLoadChanged) {
  const EFI_GUID markerName = TestGuid(0x3A7C);
  EFI_PEI_PPI_DESCRIPTOR marker{0x80000010u, &markerName, nullptr};
  EFI_PEI_NOTIFY_DESCRIPTOR watch{0x80000020u, &gLastLoadedImagePpiGuid, OnImageLoaded};
  g_coreFile = boot_.bfv.File(0);
  g_marker = &marker;
  boot_.loader.Add(kMemoryInit, [&](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** ps) {
    LogRun('M', ps);
    EXPECT_EQ(NotifyPpi(ps, &watch), EFI_SUCCESS);
    EXPECT_EQ((*ps)->InstallPeiMemory(ps, (uintptr_t)boot_.memory.data(), kMemory), EFI_SUCCESS);
  });
  bool found = false;
  boot_.loader.Add(kAfter, [&](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** ps) {
    LogRun('A', ps);
    EFI_PEI_PPI_DESCRIPTOR* d = nullptr;
    found = LocatePpi(ps, &markerName, 0, &d, nullptr) == EFI_SUCCESS && d == &marker;
  });
  EXPECT_TRUE(boot_.bed.Boot());
  g_marker = nullptr;
  EXPECT_EQ(runs_, "MA");
  EXPECT_TRUE(found);
}

TEST_F(MigrationTest, ShadowRequestIsNotHonouredOnS3Resume) {
  boot_.loader.Add(kShadowed, [this](EFI_PEI_FILE_HANDLE file, const EFI_PEI_SERVICES** ps) {
    LogRun('S', ps);
    EXPECT_EQ(SetBootMode(ps, EFI_BOOT_ON_S3_RESUME), EFI_SUCCESS);
    EXPECT_EQ((*ps)->RegisterForShadow(file), EFI_SUCCESS);
  });
  InstallsMemory(kMemory);
  boot_.loader.Add(kAfter, [this](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** ps) { LogRun('A', ps); });
  EXPECT_TRUE(boot_.bed.Boot());
  EXPECT_EQ(runs_, "SMA");
  EXPECT_EQ(sim::Machine::Get().stack_switches.size(), 1u);
}

// Returns at once: stands for a core copy whose first routine on the new stack comes back.
void FakeContinue(VOID*, VOID*, VOID*) {}

struct FailureCase {
  const char* name;
  uint32_t value;
  bool switched;
};

// A migration that cannot go on reports why and halts; it never jumps anywhere else.
TEST_F(MigrationTest, FailuresReportAndHaltWithoutRunningOn) {
  const FailureCase cases[] = {
      {"core file missing", SC_MIGRATION_NO_CORE_FILE, false},
      {"core file does not load", SC_MIGRATION_CORE_NOT_LOADED, false},
      {"no pool for the IDT", SC_MIGRATION_NO_POOL, false},
      {"new core returns", SC_MIGRATION_RETURNED, true},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    fwimage::VolumeSpec spec;
    if (c.value != SC_MIGRATION_NO_CORE_FILE) spec.files.push_back(CoreFile(kCore));
    spec.files.push_back(PeimFile(kMemoryInit));
    spec.files.push_back(PeimFile(kAfter));
    TestVolume bfv(spec);
    SecBed bed(bfv.Header());
    HostLoader loader;
    StatusRecorder status;
    BigBuffer memory(kMemory);
    bed.AddPpi(loader.PpiEntry());
    bed.AddPpi(status.PpiEntry());
    if (c.value == SC_MIGRATION_RETURNED) {
      UINTN distance = (UINTN)&ContinueInMemoryCopy - (UINTN)&CoreEntry;
      loader.SetEntry(kCore, (UINTN)&FakeContinue - distance);
    } else if (c.value != SC_MIGRATION_CORE_NOT_LOADED) {
      loader.SetEntry(kCore, (uint64_t)(uintptr_t)&CoreEntry);
    }
    loader.Add(kMemoryInit, [&](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** ps) {
      UINT64 length = kMemory;
      if (c.value == SC_MIGRATION_NO_POOL) {
        // Room for the stack and the copied list, and 16 bytes more.
        auto* h = PrivateFromServices(ps)->HandoffHob;
        length = 2 * (h->EfiFreeMemoryBottom - (uintptr_t)h + 16);
      }
      (*ps)->InstallPeiMemory(ps, (uintptr_t)memory.data(), length);
    });
    bool afterRan = false;
    loader.Add(kAfter, [&](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**) { afterRan = true; });
    EXPECT_TRUE(bed.Boot());
    EXPECT_FALSE(afterRan);
    ASSERT_FALSE(status.reports.empty());
    EXPECT_EQ(status.reports.back().type, SC_MIGRATION_TYPE);
    EXPECT_EQ(status.reports.back().value, c.value);
    EXPECT_EQ(sim::Machine::Get().stack_switches.size(), c.switched ? 1u : 0u);
  }
}

}  // namespace

namespace {

// Set while the test below runs: the memory PEIM's file, and what its callback on the
// permanent-memory PPI got back from RegisterForShadow.
EFI_PEI_FILE_HANDLE g_memoryPeim = nullptr;
EFI_STATUS g_shadowStatus = EFI_NOT_FOUND;
EFI_STATUS EFIAPI OnMemoryDiscovered(const EFI_PEI_SERVICES** ps, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID*) {
  g_shadowStatus = (*ps)->RegisterForShadow(g_memoryPeim);
  return EFI_SUCCESS;
}

// The re-entered core installs the permanent-memory PPI while the pass is still the memory
// PEIM's, already moved past it: a request made from a callback then must mark the memory
// PEIM, not the PEIM after it.
TEST(MigrationShadow, RequestFromTheMemoryCallbackMarksTheMemoryPeim) {
  sim::Machine::Get().Reset();
  const EFI_GUID core = TestGuid(0xC0DE), memoryInit = TestGuid(0x111), blocked = TestGuid(0xB10C);
  CoreBoot boot(coretest::Spec({CoreFile(core), PeimFile(memoryInit), PeimFile(blocked, "FALSE")}), core, kMemory);
  StatusRecorder status;
  boot.bed.AddPpi(status.PpiEntry());
  EFI_PEI_NOTIFY_DESCRIPTOR watch{0x80000020u, &gEfiPeiMemoryDiscoveredPpiGuid, OnMemoryDiscovered};
  g_memoryPeim = boot.bfv.File(1);
  g_shadowStatus = EFI_NOT_FOUND;
  int memoryRuns = 0, blockedRuns = 0;
  boot.loader.Add(memoryInit, [&](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** ps) {
    if (++memoryRuns > 1) return;
    EXPECT_EQ(NotifyPpi(ps, &watch), EFI_SUCCESS);
    EXPECT_EQ((*ps)->InstallPeiMemory(ps, (uintptr_t)boot.memory.data(), kMemory), EFI_SUCCESS);
  });
  boot.loader.Add(blocked, [&](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**) { ++blockedRuns; });
  EXPECT_TRUE(boot.bed.Boot());
  EXPECT_EQ(g_shadowStatus, EFI_SUCCESS);
  EXPECT_EQ(memoryRuns, 2);
  EXPECT_EQ(blockedRuns, 0);
}

}  // namespace

namespace {

EFI_STATUS EFIAPI ReturningIpl(const EFI_DXE_IPL_PPI*, EFI_PEI_SERVICES**, VOID*) { return EFI_SUCCESS; }

// A DXE IPL that returns twice ends PEI in the memory copy: the core says so and halts
// there, rather than returning to the old stack and reporting a failed migration.
TEST_F(MigrationTest, DxeIplReturningTwiceAfterReentryIsReportedAsSuch) {
  static const EFI_DXE_IPL_PPI ipl{ReturningIpl};
  static const EFI_PEI_PPI_DESCRIPTOR iplDescriptor{0x80000010u, &gEfiDxeIplPpiGuid, const_cast<EFI_DXE_IPL_PPI*>(&ipl)};
  InstallsMemory(kMemory);
  boot_.loader.Add(kAfter, [&](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** ps) {
    LogRun('A', ps);
    EXPECT_EQ(InstallPpi(ps, &iplDescriptor), EFI_SUCCESS);
  });
  EXPECT_TRUE(boot_.bed.Boot());
  EXPECT_EQ(runs_, "MA");
  ASSERT_FALSE(status_.reports.empty());
  EXPECT_EQ(status_.reports.back().type, (uint32_t)(EFI_ERROR_CODE | EFI_ERROR_UNRECOVERED));
  EXPECT_EQ(status_.reports.back().value, SC_DXE_IPL_RETURNED);
  EXPECT_FALSE(status_.Saw(SC_MIGRATION_RETURNED));
}

}  // namespace

namespace {

// A migrating boot over a volume of the core's file and the given PEIMs, with a status
// recorder.
struct SmallBoot : CoreBoot {
  explicit SmallBoot(std::vector<fwimage::VolumeFile> peims) : CoreBoot(Make(std::move(peims)), kCore, kMemory) {
    sim::Machine::Get().Reset();
    bed.AddPpi(status.PpiEntry());
  }
  static fwimage::VolumeSpec Make(std::vector<fwimage::VolumeFile> peims) {
    peims.insert(peims.begin(), CoreFile(kCore));
    return coretest::Spec(std::move(peims));
  }
  void InstallsMemory(const EFI_GUID& name, std::function<void(const EFI_PEI_SERVICES**)> before = {}) {
    loader.Add(name, [this, before](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** ps) {
      log += 'M';
      if (before) before(ps);
      EXPECT_EQ((*ps)->InstallPeiMemory(ps, (uintptr_t)memory.data(), kMemory), EFI_SUCCESS);
    });
  }
  StatusRecorder status;
  std::string log;
};

const EFI_GUID kWaiter = TestGuid(0x3A17), kInstaller = TestGuid(0x1257), kMemoryPeim = TestGuid(0x111),
               kFlag = TestGuid(0xF1A6);

// The pass resumed after migration keeps what it gathered before: a PEIM deferred before
// memory, whose PPI a PEIM after the memory PEIM installs, runs in one more pass.
TEST(MigrationPass, ResumedPassKeepsTheFlagsGatheredBeforeMigration) {
  fwimage::GuidNames names{{"F", kFlag}};
  SmallBoot boot({PeimFile(kWaiter, "F", names), PeimFile(kMemoryPeim), PeimFile(kInstaller)});
  EFI_PEI_PPI_DESCRIPTOR flag{0x80000010u, &kFlag, nullptr};
  boot.loader.Add(kWaiter, [&](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**) { boot.log += 'W'; });
  boot.InstallsMemory(kMemoryPeim);
  boot.loader.Add(kInstaller, [&](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** ps) {
    boot.log += 'I';
    EXPECT_EQ(InstallPpi(ps, &flag), EFI_SUCCESS);
  });
  EXPECT_TRUE(boot.bed.Boot());
  EXPECT_EQ(boot.log, "MIW");
  EXPECT_NE(std::find(boot.status.debug.begin(), boot.status.debug.end(), "dispatch ended after 2 passes"),
            boot.status.debug.end());
}

// Set by the tests below.
std::string* g_log = nullptr;
size_t g_switchesSeen = 99;
EFI_STATUS EFIAPI OnFlag(const EFI_PEI_SERVICES**, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID*) {
  g_switchesSeen = sim::Machine::Get().stack_switches.size();
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ShadowCallbackAfterMigration(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**) {
  if (g_log) *g_log += 'C';
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI RecorderEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**) {
  if (g_log) *g_log += 'R';
  return EFI_SUCCESS;
}

// The dispatch notifications on what the memory PEIM installed run before the migration,
// in the old core, not after it.
TEST(MigrationPass, DispatchNotificationsRunBeforeTheMigration) {
  SmallBoot boot({PeimFile(kMemoryPeim)});
  EFI_PEI_PPI_DESCRIPTOR flag{0x80000010u, &kFlag, nullptr};
  EFI_PEI_NOTIFY_DESCRIPTOR watch{0x80000040u, &kFlag, OnFlag};
  boot.InstallsMemory(kMemoryPeim, [&](const EFI_PEI_SERVICES** ps) {
    EXPECT_EQ(NotifyPpi(ps, &watch), EFI_SUCCESS);
    EXPECT_EQ(InstallPpi(ps, &flag), EFI_SUCCESS);
  });
  g_switchesSeen = 99;
  EXPECT_TRUE(boot.bed.Boot());
  EXPECT_EQ(g_switchesSeen, 0u);
}

// The re-entered core runs the shadow callbacks PEIMs recorded before memory, at their
// place in the PEIM's new image.
TEST(MigrationPass, ReentryRunsTheShadowCallbacks) {
  const EFI_GUID recorder = TestGuid(0x5CB);
  SmallBoot boot({PeimFile(recorder), PeimFile(kMemoryPeim)});
  // The recorder's image moves by 0x40 when it is loaded again from memory.
  const uint32_t callback = (uint32_t)(uintptr_t)&ShadowCallbackAfterMigration;
  const uint32_t entry = (uint32_t)(uintptr_t)&RecorderEntry;
  boot.loader.SetEntry(recorder, entry);
  g_log = &boot.log;
  EFI_PEI_FILE_HANDLE file = boot.bfv.File(1);
  boot.InstallsMemory(kMemoryPeim, [&](const EFI_PEI_SERVICES** ps) {
    VOID* hob = nullptr;
    ASSERT_EQ((*ps)->CreateHob(ps, EFI_HOB_TYPE_GUID_EXTENSION, sizeof(ShadowCallbackHob), &hob), EFI_SUCCESS);
    auto* h = static_cast<ShadowCallbackHob*>(hob);
    h->Header.Name = gShadowCallbackHobGuid;
    h->File = (uint32_t)(uintptr_t)file;
    h->LinkedEntry = entry - 0x40;
    h->Callback = callback - 0x40;
  });
  EXPECT_TRUE(boot.bed.Boot());
  g_log = nullptr;
  EXPECT_EQ(boot.log, "RMC");
}

// The image before memory and its copy have their own Load File descriptors: re-entry puts
// the copy's in the slot of the old one instead of adding a second instance.
TEST(MigrationPass, ReentryReplacesTheOldLoadFileDescriptor) {
  SmallBoot boot({PeimFile(kMemoryPeim), PeimFile(kAfter)});
  static EFI_PEI_PPI_DESCRIPTOR previous;
  previous = LoadFilePpiDescriptor;
  int before = -1, after = -1;
  auto count = [](const EFI_PEI_SERVICES** ps) {
    int n = 0;
    while (LocatePpi(ps, &gEfiPeiLoadFilePpiGuid, n, nullptr, nullptr) == EFI_SUCCESS) n++;
    return n;
  };
  boot.InstallsMemory(kMemoryPeim, [&](const EFI_PEI_SERVICES** ps) {
    // As if the image running before memory had its descriptor elsewhere.
    CorePrivateData* p = PrivateFromServices(ps);
    EXPECT_EQ(ReInstallPpi(ps, p->LoadFileDescriptor, &previous), EFI_SUCCESS);
    p->LoadFileDescriptor = &previous;
    before = count(ps);
  });
  boot.loader.Add(kAfter, [&](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** ps) {
    after = count(ps);
    CorePrivateData* p = PrivateFromServices(ps);
    EXPECT_EQ(p->LoadFileDescriptor, &LoadFilePpiDescriptor);
    for (INT32 i = 0; i < p->PpiCount; i++) EXPECT_NE(p->PpiSlots[i].Ppi, &previous);
  });
  EXPECT_TRUE(boot.bed.Boot());
  EXPECT_EQ(before, 2);  // the test loader and the core's
  EXPECT_EQ(after, before);
}

}  // namespace
