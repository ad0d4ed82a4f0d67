// The dispatcher on the host: PEIMs are host functions behind a test Load File PPI.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/boot_mode.h"
#include "core/dispatcher.h"
#include "core/mem.h"
#include "core/ppi_database.h"
#include "core/volumes.h"
#include "pi/ppi/fv_info.h"
#include "tests/support/core_fixture.h"
#include "tests/support/host_peims.h"
#include "tools/fwimage/lib/ffs.h"
#include "tools/fwimage/lib/section.h"

namespace {

using coretest::HostLoader;
using coretest::PeimFile;
using coretest::TestGuid;
using coretest::TestVolume;

using coretest::Spec;

// Builds firmware volumes in memory whose PEIMs are lambdas, lets the core dispatch them, and
// reads the order of calls from one string that gains a letter per run. The fixture ties the
// letters A to Z to GUIDs, hands each lambda to a test loader and makes the matching file, so a
// dependency text can name a PPI by letter. Volumes come first, then the boot volume is
// registered, the loader PPI installed and the dispatcher run. Some tests instead set the core's
// records by hand and call list building, shadow re-runs or loading directly.
fwimage::VolumeFile Apriori(const std::vector<EFI_GUID>& order) {
  fwimage::VolumeFile f;
  f.file = fwimage::AprioriFile(order);
  return f;
}

class DispatcherTest : public coretest::CoreTest {
 protected:
  DispatcherTest() {
    // The letter's code is the low byte of the GUID's first field: 'A' (0x41) gives 0xD41.
    // Authenticate relies on this to tell the files apart.
    for (char c = 'A'; c <= 'Z'; ++c) names_[std::string(1, c)] = TestGuid(0xD00 + c);
  }
  const EFI_GUID& G(const std::string& n) { return names_.at(n); }
  // A PEIM named n that logs its run and then does `then`.
  fwimage::VolumeFile Peim(const std::string& n, const std::string& depex = "",
                           std::function<void(const EFI_PEI_SERVICES**)> then = {}) {
    // The letter is logged before `then` runs, so whatever `then` sets off shows up after it in
    // runs_. The lambda keeps its own copies of n and then, because it is called long after Peim
    // has returned.
    loader_.Add(G(n), [this, n, then](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** ps) {
      runs_ += n;
      if (then) then(ps);
    });
    return PeimFile(G(n), depex, names_);
  }
  // Installs a PPI named n, as a PEIM would.
  std::function<void(const EFI_PEI_SERVICES**)> Installs(const std::string& n) {
    // The returned function keeps a pointer to this element, and a deque's push_back leaves
    // existing elements where they are; a vector could move them. The descriptor in turn points at
    // the GUID inside names_.
    ppis_.push_back({0x80000010u, &G(n), nullptr});
    EFI_PEI_PPI_DESCRIPTOR* d = &ppis_.back();
    return [d](const EFI_PEI_SERVICES** ps) { EXPECT_EQ(InstallPpi(ps, d), EFI_SUCCESS); };
  }
  // PEIMs must be added and their volume built before this call. The loader PPI goes in before the
  // dispatcher starts, since without a loader no PEIM can be loaded.
  void Dispatch(const TestVolume& bfv) {
    RegisterBootFirmwareVolume(P(), bfv.Header());
    ASSERT_EQ(InstallPpi(PS(), loader_.Descriptor()), EFI_SUCCESS);
    RunDispatcher(Core().Sec(), P());
  }

  HostLoader loader_;
  std::string runs_;
  fwimage::GuidNames names_;
  std::deque<EFI_PEI_PPI_DESCRIPTOR> ppis_;
};

TEST_F(DispatcherTest, AprioriPeimsRunFirstWithoutTheirDependencies) {
  // The a priori file is file 0, so A, B and C are files 1, 2 and 3. The FALSE expressions prove
  // the exemption: A and B could not run on their dependencies.
  TestVolume fv(Spec({Apriori({G("B"), G("A")}), Peim("A", "FALSE"), Peim("B", "FALSE"), Peim("C")}));
  Dispatch(fv);
  EXPECT_EQ(runs_, "BAC");
  EXPECT_EQ(P()->LeadingAprioriCount, 2u);
  const DispatchFvRecord& r = P()->DispatchFvs[0];
  EXPECT_EQ(r.ListReady, 1);
  // Files and Progress follow dispatch order, not volume order: B (file 2), A (file 1), then C
  // (file 3). A null entry ends the list.
  EXPECT_EQ(r.Files[0], fv.File(2));
  EXPECT_EQ(r.Files[1], fv.File(1));
  EXPECT_EQ(r.Files[2], fv.File(3));
  EXPECT_EQ(r.Files[3], nullptr);
  EXPECT_EQ(std::vector<int>(r.Progress, r.Progress + 4), (std::vector<int>{1, 1, 1, 0}));
}

TEST_F(DispatcherTest, AprioriGuidListedTwiceOrNamingNoPeimPlacesEachPeimOnce) {
  // X and Y match no file and the second B is already placed, so five list entries yield two
  // places, B and A. C follows as an ordinary PEIM. The a priori file sits third here, so its
  // position in the volume does not matter.
  TestVolume fv(Spec({Peim("A"), Peim("B"), Apriori({G("X"), G("B"), G("B"), G("A"), G("Y")}), Peim("C")}));
  Dispatch(fv);
  EXPECT_EQ(runs_, "BAC");
  EXPECT_EQ(P()->LeadingAprioriCount, 2u);
  EXPECT_EQ(P()->DispatchFvs[0].AprioriCount, 2);
}

// The GUID count from the file size reaches past a raw section that another section
// follows. Z is named by the bytes found there (the next section's header and data), so a
// list read past its section would put Z, whose expression is FALSE, in front.
TEST_F(DispatcherTest, AprioriListIsReadOnlyFromItsRawSection) {
  const fwimage::Bytes tail(16, 0x4B);
  // These are the 16 bytes right behind B's GUID: the 4-byte header of the next section, whose
  // size 0x14 is 4 + 16, then the first 12 bytes of its data. B's section is 20 bytes long, a
  // multiple of 4, so no padding comes between them.
  fwimage::Bytes z = {0x14, 0x00, 0x00, EFI_SECTION_RAW};
  z.insert(z.end(), tail.begin(), tail.begin() + 12);
  // Has to happen before Peim("Z") below, which takes the GUID from names_ for both the loader and
  // the file.
  std::memcpy(&names_["Z"], z.data(), sizeof(EFI_GUID));
  fwimage::VolumeFile apriori;
  apriori.file.name = gPeiAprioriFileNameGuid;
  apriori.file.type = EFI_FV_FILETYPE_FREEFORM;
  apriori.file.data = fwimage::SectionStream({fwimage::RawSection(fwimage::GuidBytes(G("B"))), fwimage::RawSection(tail)});
  TestVolume fv(Spec({apriori, Peim("A"), Peim("B"), Peim("Z", "FALSE")}));
  Dispatch(fv);
  EXPECT_EQ(runs_, "BA");
  EXPECT_EQ(P()->LeadingAprioriCount, 1u);
}

TEST_F(DispatcherTest, PeimWaitingForALaterOneRunsInTheSecondPassAndDispatchStops) {
  // Pass one defers A, runs B, which installs X, and defers C. Pass two runs A. Nothing installs
  // Y, so C stays behind.
  TestVolume fv(Spec({Peim("A", "X"), Peim("B", "", Installs("X")), Peim("C", "Y")}));
  Dispatch(fv);
  EXPECT_EQ(runs_, "BA");
  // C was never loaded: every pass deferred it before loading.
  for (const EFI_GUID& g : loader_.loads) EXPECT_FALSE(GuidEquals(&g, &G("C")));
  // One load for B and one for A: a PEIM that has run is not loaded again in a later pass.
  EXPECT_EQ(loader_.loads.size(), 2u);
  EXPECT_EQ(P()->DispatchFvs[0].Progress[2], PEIM_PENDING);
}

TEST_F(DispatcherTest, NoPassRepeatsWhenNothingRan) {
  TestVolume fv(Spec({Peim("A", "X"), Peim("B", "Y")}));
  Dispatch(fv);
  EXPECT_EQ(runs_, "");
  // A deferred PEIM asks for another pass only if some PEIM ran in this one, because otherwise
  // nothing can have changed its dependencies. Here both wait and none ran, so dispatch ends with
  // the cursors back at 0 and no running file.
  EXPECT_EQ(P()->DepexDeferred, 1);
  EXPECT_EQ(P()->PeimRanThisPass, 0);
  EXPECT_EQ(P()->FvCursor, 0u);
  EXPECT_EQ(P()->PeimCursor, 0u);
  EXPECT_EQ(P()->RunningFile, nullptr);
}

// The a priori exemption belongs to each volume: in the second pass the first volume's
// a priori PEIM still skips its expression though another volume's list was built last.
TEST_F(DispatcherTest, AprioriExemptionIsKeptPerVolumeInLaterPasses) {
  TestVolume second(Spec({Peim("Q", "", Installs("X"))}));
  TestVolume first(Spec({Apriori({G("P")}), Peim("P", "FALSE"), Peim("D", "X")}));
  loader_.FailNextLoads(G("P"), 1);
  EFI_PEI_FIRMWARE_VOLUME_INFO_PPI info{gEfiFirmwareFileSystem2Guid, const_cast<EFI_FIRMWARE_VOLUME_HEADER*>(second.Header()),
                                        (UINT32)second.Header()->FvLength, nullptr, nullptr};
  EFI_PEI_PPI_DESCRIPTOR infoPpi{0x80000010u, &gEfiPeiFirmwareVolumeInfoPpiGuid, &info};
  RegisterBootFirmwareVolume(P(), first.Header());
  ASSERT_EQ(InstallPpi(PS(), &infoPpi), EFI_SUCCESS);
  ASSERT_EQ(P()->DispatchFvCount, 2u);
  ASSERT_EQ(InstallPpi(PS(), loader_.Descriptor()), EFI_SUCCESS);
  RunDispatcher(Core().Sec(), P());
  EXPECT_EQ(runs_, "QPD");
}

TEST_F(DispatcherTest, VolumeAnnouncedByAPeimIsDispatchedInTheSamePass) {
  TestVolume second(Spec({Peim("C")}));
  EFI_PEI_FIRMWARE_VOLUME_INFO_PPI info{gEfiFirmwareFileSystem2Guid, const_cast<EFI_FIRMWARE_VOLUME_HEADER*>(second.Header()),
                                        (UINT32)second.Header()->FvLength, nullptr, nullptr};
  EFI_PEI_PPI_DESCRIPTOR infoPpi{0x80000010u, &gEfiPeiFirmwareVolumeInfoPpiGuid, &info};
  TestVolume first(Spec({Peim("A", "", [&](const EFI_PEI_SERVICES** ps) { EXPECT_EQ(InstallPpi(ps, &infoPpi), EFI_SUCCESS); }),
                         Peim("B")}));
  Dispatch(first);
  EXPECT_EQ(runs_, "ABC");
  EXPECT_EQ(loader_.loads.size(), 3u);
}

// One call of Authenticate, with the arguments the core passed.
struct SecurityCall {
  uint32_t status;
  const void* volume;
  const void* file;
};
// Authenticate is a plain function pointer in the PPI and cannot capture test state, so its calls
// are kept in globals. A test clears the list before it counts.
std::vector<SecurityCall> g_security;
const EFI_PEI_SERVICES** g_securityServices;
// Stands in for the security PPI and picks its answer by the letter in the file name's GUID. The
// core must hand in *defer as FALSE, since only the A case writes it.
EFI_STATUS EFIAPI Authenticate(const EFI_PEI_SERVICES** ps, const EFI_PEI_SECURITY2_PPI*, UINT32 status,
                               EFI_PEI_FV_HANDLE volume, EFI_PEI_FILE_HANDLE file, BOOLEAN* defer) {
  g_security.push_back({status, volume, file});
  g_securityServices = ps;
  EXPECT_FALSE(*defer);
  switch (static_cast<const EFI_FFS_FILE_HEADER*>(file)->Name.Data1 & 0xFF) {
    case 'A':
      *defer = TRUE;
      // Success together with a raised defer flag: the core has to look at both, not at the status
      // alone.
      return EFI_SUCCESS;
    case 'B':
      return EFI_SECURITY_VIOLATION;
    case 'C':
      return EFI_UNSUPPORTED;  // not a refusal
    default:
      return EFI_SUCCESS;
  }
}

TEST_F(DispatcherTest, SecurityRefusalDeferralAndAuthenticationStateKeepPeimsPending) {
  coretest::StatusRecorder status;
  EFI_PEI_PPI_DESCRIPTOR recorder = status.PpiEntry();
  recorder.Flags |= EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
  ASSERT_EQ(InstallPpi(PS(), &recorder), EFI_SUCCESS);
  TestVolume fv(Spec({Peim("A"), Peim("B"), Peim("C"), Peim("E")}));
  loader_.SetAuthenticationState(G("E"), 1);
  EXPECT_EQ(CheckSecurity(P(), fv.Header(), fv.File(0)), EFI_NOT_FOUND);
  EFI_PEI_SECURITY2_PPI security{Authenticate}, other{Authenticate};
  EXPECT_EQ(OnSecurityPpi(PS(), nullptr, &security), EFI_SUCCESS);
  EXPECT_EQ(OnSecurityPpi(PS(), nullptr, &other), EFI_SUCCESS);
  EXPECT_EQ(P()->SecurityPpi, &security);  // the first one stays
  g_security.clear();
  Dispatch(fv);
  EXPECT_EQ(runs_, "C");
  ASSERT_EQ(g_security.size(), 4u);
  EXPECT_EQ(g_security[0].status, 0u);
  EXPECT_EQ(g_security[0].volume, fv.Header());
  EXPECT_EQ(g_security[0].file, fv.File(0));
  EXPECT_EQ(g_securityServices, PS());
  const UINT8* progress = P()->DispatchFvs[0].Progress;
  EXPECT_EQ(std::vector<int>(progress, progress + 4), (std::vector<int>{0, 0, 1, 0}));
  // Each PEIM kept from running says so, with the security status and the loader's state.
  std::vector<std::string> refused;
  for (const std::string& line : status.debug)
    if (line.find(" refused: security 0x") != std::string::npos) refused.push_back(line);
  ASSERT_EQ(refused.size(), 3u);
  EXPECT_NE(refused[2].find(", authentication state 0x00000001"), std::string::npos) << refused[2];
}

// The log says why: every load as it starts, every failed load with its status, the passes
// made, and each PEIM left pending with the reason (its dependency expression, or that it
// was tried and did not run).
TEST_F(DispatcherTest, DebugReportsSayWhyPeimsWereNotDispatched) {
  coretest::StatusRecorder status;
  EFI_PEI_PPI_DESCRIPTOR recorder = status.PpiEntry();
  recorder.Flags |= EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
  ASSERT_EQ(InstallPpi(PS(), &recorder), EFI_SUCCESS);
  TestVolume fv(Spec({Peim("A"), Peim("B", "FALSE"), Peim("C"), Peim("D", "X OR Y")}));
  loader_.FailNextLoads(G("A"), 100);
  Dispatch(fv);
  EXPECT_EQ(runs_, "C");
  auto name = [&](const char* n) {
    char text[40];
    const EFI_GUID& g = G(n);
    snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
             g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return std::string(text);
  };
  const std::string notLoaded = "PEIM " + name("A") + " not loaded: 0x80000001";
  const std::string loadingA = "loading file " + name("A");
  EXPECT_EQ(status.debug, (std::vector<std::string>{
                              loadingA,
                              notLoaded,
                              "loading file " + name("C"),
                              loadingA,
                              notLoaded,
                              "dispatch ended after 2 passes",
                              "PEIM " + name("A") + " never dispatched: it did not load or was refused",
                              "PEIM " + name("B") + " never dispatched: its dependency expression is not satisfied",
                              // The first PPI pushed that is not there is named.
                              "PEIM " + name("D") + " never dispatched: its dependency expression is not satisfied, "
                                  "no PPI " + name("X"),
                          }));
  ASSERT_EQ(status.marks.back().size(), 2u);
  EXPECT_EQ(status.marks.back()[1].Kind, DebugMarkKind::Ppi);
  EXPECT_TRUE(status.reports.empty());
}

TEST_F(DispatcherTest, ShadowRequestAfterMemoryRunsThePeimTwiceInARow) {
  // With memory already marked ready, a shadow request is answered by a second call straight away
  // rather than by a later re-run.
  P()->PermanentMemoryReady = 1;
  std::vector<EFI_STATUS> answers;
  TestVolume fv(Spec({Peim("S", "",
                           [&](const EFI_PEI_SERVICES**) {
                             CorePrivateData* p = P();
                             // PassList[1] is T. Only the PEIM that is running may ask for itself.
                             answers.push_back(RegisterForShadow(p->PassList[1]));  // not the running PEIM
                             answers.push_back(RegisterForShadow(p->RunningFile));
                           }),
                      Peim("T")}));
  Dispatch(fv);
  EXPECT_EQ(runs_, "SST");
  // Two answers per call of S. The first call gets EFI_SUCCESS for its own file; the second,
  // already the shadow run, gets EFI_ALREADY_STARTED, which is how a PEIM can tell the two calls
  // apart.
  std::vector<EFI_STATUS> want{EFI_NOT_FOUND, EFI_SUCCESS, EFI_NOT_FOUND, EFI_ALREADY_STARTED};
  EXPECT_EQ(answers, want);
  EXPECT_EQ(P()->DispatchFvs[0].Progress[0], PEIM_FINISHED);
  EXPECT_EQ(RegisterForShadow(nullptr), EFI_NOT_FOUND);  // nothing is running now
}

TEST_F(DispatcherTest, ShadowRequestInS3ResumeRunsThePeimOnce) {
  P()->PermanentMemoryReady = 1;
  // Memory is ready as in the test above, so the boot mode alone suppresses the second call. The
  // request itself is still recorded, and Progress stays at PEIM_SHADOW_REQUESTED instead of
  // reaching PEIM_FINISHED.
  ASSERT_EQ(SetBootMode(PS(), EFI_BOOT_ON_S3_RESUME), EFI_SUCCESS);
  TestVolume fv(Spec({Peim("S", "", [&](const EFI_PEI_SERVICES**) { RegisterForShadow(P()->RunningFile); }),
                      Peim("T")}));
  Dispatch(fv);
  EXPECT_EQ(runs_, "ST");
  EXPECT_EQ(P()->DispatchFvs[0].Progress[0], PEIM_SHADOW_REQUESTED);
}

// A PEIM of a later volume that asked in an earlier pass, before memory, is shadowed too,
// though the migration happened while an earlier volume was dispatched.
TEST_F(DispatcherTest, ShadowRerunCoversVolumesPastTheCurrentOne) {
  TestVolume first(Spec({Peim("A")}));
  TestVolume second(Spec({Peim("S")}));
  RegisterBootFirmwareVolume(P(), first.Header());
  ASSERT_EQ(InstallPpi(PS(), loader_.Descriptor()), EFI_SUCCESS);
  P()->DispatchFvs[1].Volume = second.Header();
  P()->DispatchFvCount = 2;
  // Fills the record's Files, so that Progress[0], set next, stands for S.
  BuildPassList(P(), &P()->DispatchFvs[1]);
  P()->DispatchFvs[1].Progress[0] = PEIM_SHADOW_REQUESTED;
  P()->PermanentMemoryReady = 1;
  P()->FvCursor = 0;
  RunShadowedPeims(P());
  EXPECT_EQ(runs_, "S");
  EXPECT_EQ(P()->DispatchFvs[1].Progress[0], PEIM_FINISHED);
  // The re-run visits other volumes but has to put the cursor back, because it can be called while
  // an earlier volume is being dispatched.
  EXPECT_EQ(P()->FvCursor, 0u);
  EXPECT_EQ(P()->RunningFile, nullptr);
}

// Set by the test below: the log the dispatch notification writes to when it runs.
std::string* g_dispatchLog = nullptr;
// Writes into the same string as the PEIMs, so the place of the N shows when the notification ran.
EFI_STATUS EFIAPI LogDispatch(const EFI_PEI_SERVICES**, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID*) {
  if (g_dispatchLog) *g_dispatchLog += 'N';
  return EFI_SUCCESS;
}

// With memory installed, the second call of a PEIM that asked for shadowing and each shadow
// re-run are followed at once by the dispatch notifications on what they installed, before
// the next PEIM is called.
TEST_F(DispatcherTest, DispatchNotificationsFollowTheShadowCallsAtOnce) {
  // 0x80000040 marks a dispatch notification, which is held back until the core processes it
  // between PEIMs; a callback notification would run inside InstallPpi.
  EFI_PEI_NOTIFY_DESCRIPTOR watch{0x80000040u, &G("X"), LogDispatch};
  g_dispatchLog = &runs_;
  ASSERT_EQ(NotifyPpi(PS(), &watch), EFI_SUCCESS);
  P()->PermanentMemoryReady = 1;
  int calls = 0;
  auto installX = Installs("X");
  TestVolume fv(Spec({Peim("S", "",
                           [&](const EFI_PEI_SERVICES** ps) {
                             // The first call only asks for shadowing and the second installs X,
                             // so the notification can come only from the second. Handled late, it
                             // would give "SSTN".
                             if (++calls == 1) EXPECT_EQ(RegisterForShadow(P()->RunningFile), EFI_SUCCESS);
                             else installX(ps);
                           }),
                      Peim("T")}));
  Dispatch(fv);
  EXPECT_EQ(runs_, "SSNT");

  // The re-run after migration: the first shadowed PEIM installs Y, the second one comes
  // after the notification on Y.
  runs_.clear();
  EFI_PEI_NOTIFY_DESCRIPTOR watchY{0x80000040u, &G("Y"), LogDispatch};
  ASSERT_EQ(NotifyPpi(PS(), &watchY), EFI_SUCCESS);
  auto installY = Installs("Y");
  TestVolume again(Spec({Peim("A", "", installY), Peim("B")}));
  P()->DispatchFvs[1].Volume = again.Header();
  P()->DispatchFvCount = 2;
  BuildPassList(P(), &P()->DispatchFvs[1]);
  P()->DispatchFvs[1].Progress[0] = PEIM_SHADOW_REQUESTED;
  P()->DispatchFvs[1].Progress[1] = PEIM_SHADOW_REQUESTED;
  // S is already PEIM_FINISHED in volume 0, so the re-run passes it over and starts with A.
  RunShadowedPeims(P());
  EXPECT_EQ(runs_, "ANB");
  // The pointer refers to a member of this fixture, which is gone once the test ends.
  g_dispatchLog = nullptr;
}

TEST_F(DispatcherTest, OnlyTheFirst64PeimsOfAVolumeAreDispatched) {
  std::vector<fwimage::VolumeFile> files;
  // These files have no lambda behind them: the test only builds the list and never loads a PEIM.
  for (uint32_t i = 0; i < 70; ++i) files.push_back(PeimFile(TestGuid(0x7000 + i)));
  TestVolume fv(Spec(files));
  P()->DispatchFvs[0].Volume = fv.Header();
  BuildPassList(P(), &P()->DispatchFvs[0]);
  // Index 63 is the last place. The list takes the first 64 files in volume order and leaves out
  // files 64 to 69.
  EXPECT_EQ(P()->PassList[63], fv.File(63));
  EXPECT_EQ(P()->DispatchFvs[0].Files[63], fv.File(63));
  EXPECT_EQ(P()->LeadingAprioriCount, 0u);
}

// Turns down each file, so LoadPeim has to move on to the next loader.
EFI_STATUS EFIAPI RefusingLoader(const EFI_PEI_LOAD_FILE_PPI*, EFI_PEI_FILE_HANDLE, EFI_PHYSICAL_ADDRESS*, UINT64*,
                                 EFI_PHYSICAL_ADDRESS*, UINT32*) {
  return EFI_UNSUPPORTED;
}

std::vector<LoadedImageRecord> g_published;
EFI_STATUS EFIAPI OnLoadedImage(const EFI_PEI_SERVICES**, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID* ppi) {
  // Copies the record, because the core has one LoadedImage that each load overwrites.
  if (ppi) g_published.push_back(*static_cast<const LoadedImageRecord*>(ppi));
  return EFI_SUCCESS;
}

TEST_F(DispatcherTest, LoadPeimTriesEveryLoaderAndPublishesTheImage) {
  TestVolume fv(Spec({Peim("A"), PeimFile(TestGuid(0xBAD))}));
  EFI_PEI_LOAD_FILE_PPI refusing{RefusingLoader};
  EFI_PEI_PPI_DESCRIPTOR refusingPpi{0x80000010u, &gEfiPeiLoadFilePpiGuid, &refusing};
  EFI_PEI_PPI_DESCRIPTOR imagePpi{0x80000010u, &gLastLoadedImagePpiGuid, &P()->LoadedImage};
  // Tells LoadPeim which descriptor to publish the image through; the PPI it carries is the core's
  // own LoadedImage.
  P()->LoadedImageDescriptor = &imagePpi;
  EFI_PEI_NOTIFY_DESCRIPTOR watch{0x80000020u, &gLastLoadedImagePpiGuid, OnLoadedImage};
  UINT64 entry = 0;
  // Starts nonzero so that the 0 checked below must have been written by the load.
  UINT32 auth = 7;
  EXPECT_EQ(LoadPeim(PS(), fv.File(0), &entry, &auth), EFI_NOT_FOUND);  // no loader at all
  // The refusing loader is installed first, so the load below succeeds only if LoadPeim carries on
  // after a refusal.
  ASSERT_EQ(InstallPpi(PS(), &refusingPpi), EFI_SUCCESS);
  ASSERT_EQ(InstallPpi(PS(), loader_.Descriptor()), EFI_SUCCESS);
  ASSERT_EQ(InstallPpi(PS(), &imagePpi), EFI_SUCCESS);
  ASSERT_EQ(NotifyPpi(PS(), &watch), EFI_SUCCESS);
  // Cleared after the notification is set up, so that only what LoadPeim publishes is counted.
  g_published.clear();
  ASSERT_EQ(LoadPeim(PS(), fv.File(0), &entry, &auth), EFI_SUCCESS);
  EXPECT_NE(entry, 0u);
  EXPECT_EQ(auth, 0u);
  ASSERT_EQ(g_published.size(), 1u);
  EXPECT_EQ(g_published[0].ImageAddress, (uintptr_t)fv.File(0));
  EXPECT_EQ(g_published[0].ImageSize, FfsFileSize(static_cast<EFI_FFS_FILE_HEADER*>(fv.File(0))));
  EXPECT_EQ(g_published[0].FileHandle, (uint32_t)(uintptr_t)fv.File(0));
  // The loader has no entry for this file's GUID, so both loaders turn it down. The caller gets
  // EFI_NOT_FOUND, not the first loader's EFI_UNSUPPORTED, and no image is published.
  EXPECT_EQ(LoadPeim(PS(), fv.File(1), &entry, &auth), EFI_NOT_FOUND);
  EXPECT_EQ(g_published.size(), 1u);
}

}  // namespace

namespace {

// A module that, told of every loaded image, asks for that image's PEIM to be shadowed: it
// reads the handle from the record the core publishes before it asks the Security2 PPI.
std::vector<EFI_STATUS> g_shadowAnswers;
EFI_STATUS EFIAPI ShadowEveryLoadedImage(const EFI_PEI_SERVICES**, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID* ppi) {
  const auto* record = static_cast<const LoadedImageRecord*>(ppi);
  g_shadowAnswers.push_back(RegisterForShadow(reinterpret_cast<EFI_PEI_FILE_HANDLE>((uintptr_t)record->FileHandle)));
  return EFI_SUCCESS;
}

class RefusedShadowTest : public DispatcherTest {
 protected:
  void SetUp() override {
    imagePpi_ = {0x80000010u, &gLastLoadedImagePpiGuid, &P()->LoadedImage};
    P()->LoadedImageDescriptor = &imagePpi_;
    ASSERT_EQ(InstallPpi(PS(), &imagePpi_), EFI_SUCCESS);
    ASSERT_EQ(NotifyPpi(PS(), &watch_), EFI_SUCCESS);
    ASSERT_EQ(OnSecurityPpi(PS(), nullptr, &security_), EFI_SUCCESS);  // refuses B
    g_shadowAnswers.clear();
  }
  // M stands for the memory PEIM: permanent memory exists once it has run.
  fwimage::VolumeFile Memory() {
    return Peim("M", "", [this](const EFI_PEI_SERVICES**) { P()->PermanentMemoryReady = 1; });
  }
  EFI_PEI_PPI_DESCRIPTOR imagePpi_{};
  EFI_PEI_NOTIFY_DESCRIPTOR watch_{0x80000020u | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gLastLoadedImagePpiGuid,
                                   ShadowEveryLoadedImage};
  EFI_PEI_SECURITY2_PPI security_{Authenticate};
};

// Only a started PEIM may ask to be shadowed: the refused one stays pending and never runs,
// whether the shadow re-run after migration or the second call with memory would reach it.
TEST_F(RefusedShadowTest, RefusedPeimBeforeTheMemoryPeimIsNotShadowed) {
  TestVolume fv(Spec({Peim("B"), Memory()}));
  Dispatch(fv);
  RunShadowedPeims(P());
  EXPECT_EQ(runs_, "M");
  EXPECT_EQ(P()->DispatchFvs[0].Progress[0], PEIM_PENDING);
  EXPECT_EQ(g_shadowAnswers.front(), EFI_NOT_FOUND);
}

TEST_F(RefusedShadowTest, RefusedPeimAfterTheMemoryPeimIsNotShadowed) {
  TestVolume fv(Spec({Memory(), Peim("B")}));
  Dispatch(fv);
  EXPECT_EQ(runs_, "M");
  EXPECT_EQ(P()->DispatchFvs[0].Progress[1], PEIM_PENDING);
  EXPECT_EQ(g_shadowAnswers.back(), EFI_NOT_FOUND);
}

}  // namespace
