// Status-code PPI: checkpoints, error HOBs, beep patterns and their timing on the simulated
// port 0x80, PIT, port 0x61 and the signal byte at 0xA00.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pi/ppi/progress_code.h"
#include "pi/ppi/stall.h"
#include "platform/status_code.h"
#include "tests/platform/fake_services.h"
#include "tests/sim/machine.h"
#include "tests/sim/pit.h"
#include "tests/sim/port_latch.h"

using sim::Machine;

namespace {

// A Stall PPI that records each delay at its place in the I/O trace, and can end the run
// (as a halt would) after a given number of delays so that endless patterns can be observed.
struct RecordingStall {
  EFI_PEI_STALL_PPI ppi;
  std::vector<std::pair<size_t, UINTN>> stalls;  // (trace position, microseconds)
  size_t halt_after = 0;                         // 0 = never
};
RecordingStall* g_stall = nullptr;

EFI_STATUS EFIAPI RecordStall(const EFI_PEI_SERVICES**, const EFI_PEI_STALL_PPI*, UINTN us) {
  g_stall->stalls.emplace_back(Machine::Get().trace.size(), us);
  if (g_stall->halt_after && g_stall->stalls.size() == g_stall->halt_after) HaltProcessor();
  return EFI_SUCCESS;
}

std::string Hex(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "%02X", v);
  return s;
}

class StatusCodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Machine& m = Machine::Get();
    m.Reset();
    m.Attach(0x80, 0x80, &post);
    pit.AttachTo(m);
    m.Attach(0xA00, 0xA00, &signal);
    stall.ppi = {1, RecordStall};
    g_stall = &stall;
    EXPECT_EQ(InstallStatusCodePpi(nullptr, fake.ps()), EFI_SUCCESS);
  }
  void TearDown() override { g_stall = nullptr; }

  void InstallStall() { fake.table().InstallPpi(fake.ps(), &stall_descriptor); }

  EFI_STATUS Report(UINT32 type, UINT32 value) {
    auto* ppi = static_cast<const EFI_PEI_PROGRESS_CODE_PPI*>(fake.installed[0]->Ppi);
    return ppi->ReportStatusCode(fake.ps(), type, value, 0, nullptr, nullptr);
  }

  // The I/O trace as events, with the stalls merged in where they happened: "post:XX" on
  // port 0x80, "save" (read of 0xA00), "sig:XX" (write to 0xA00), "on"/"off" (speaker gate bits
  // set or cleared in port 0x61), "stall:N".
  std::vector<std::string> Timeline() const {
    std::vector<std::string> out;
    const auto& trace = Machine::Get().trace;
    size_t s = 0;
    for (size_t i = 0; i <= trace.size(); ++i) {
      for (; s < stall.stalls.size() && stall.stalls[s].first == i; ++s) {
        out.push_back("stall:" + std::to_string(stall.stalls[s].second));
      }
      if (i == trace.size()) break;
      const sim::IoAccess& a = trace[i];
      if (a.Port == 0x80 && a.Write) out.push_back("post:" + Hex(a.Value));
      if (a.Port == 0xA00) out.push_back(a.Write ? "sig:" + Hex(a.Value) : "save");
      if (a.Port == 0x61 && a.Write) out.push_back((a.Value & 3) == 3 ? "on" : (a.Value & 3) == 0 ? "off" : "?");
    }
    return out;
  }

  platform_test::FakeServices fake;
  sim::PostCodeRecorder post;
  sim::Pit pit;
  sim::PortLatch signal{0x42};
  RecordingStall stall{};
  EFI_PEI_PPI_DESCRIPTOR stall_descriptor{0x80000010u, &gEfiPeiStallPpiGuid, &stall.ppi};
};

// One tone round as the timeline shows it.
void AppendRound(std::vector<std::string>& t, int tones, bool audible, bool signal, UINTN on, UINTN off) {
  for (int i = 0; i < tones; ++i) {
    if (signal) t.push_back("sig:1F");
    if (audible) t.push_back("on");
    t.push_back("stall:" + std::to_string(on));
    if (audible) t.push_back("off");
    if (signal) t.push_back("sig:00");
    t.push_back("stall:" + std::to_string(off));
  }
  t.push_back("stall:2000000");
}

TEST_F(StatusCodeTest, InstallerInstallsTheOneOperationPpi) {
  ASSERT_EQ(fake.installed.size(), 1u);
  EXPECT_EQ(fake.installed[0]->Flags, 0x80000010u);
  EXPECT_EQ(std::memcmp(fake.installed[0]->Guid, &gEfiPeiStatusCodePpiGuid, sizeof(EFI_GUID)), 0);
  auto* ppi = static_cast<const EFI_PEI_PROGRESS_CODE_PPI*>(fake.installed[0]->Ppi);
  EXPECT_EQ(ppi->ReportStatusCode, &status_code::ReportStatusCode);
}

// Checkpoints follow the type byte; HOBs follow the severity bits, whatever the type.
TEST_F(StatusCodeTest, CheckpointAndHobByTypeAndSeverity) {
  struct Case {
    UINT32 type, value;
    std::vector<uint8_t> post;
    bool hob;
  } cases[] = {
      {0x00000001, 0x00051000, {0x2B}, false},  // progress map
      {0x00000002, 0x00051000, {0x50}, false},  // error map, no severity: no HOB
      {0x80000002, 0x00051000, {0x50}, true},
      {0x00000102, 0x00051000, {0x50}, false},  // only the low byte is the type
      {0x00000003, 0x00051000, {}, false},      // debug codes never show a checkpoint
      {0x40000003, 0x00051000, {}, true},       // ... but an error severity still records them
      {0x80000001, 0x03021000, {0x10}, true},
      {0x00000004, 0x00051000, {}, false},
      {0x00000001, 0x03038004, {0xE3}, false},  // last progress entry
      {0x90000002, 0x03038007, {0xEB}, true},   // last error entry, unrecovered severity
      {0x40000002, 0x030F8001, {0x5B}, true},
      {0x00000001, 0x030F8001, {}, false},      // a value of one map only
      {0x00000001, 0x00000000, {}, false},      // value 0 matches nothing
      {0x80000002, 0x00000000, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "type " << c.type << " value " << c.value);
    post.codes.clear();
    fake.hobs.clear();
    EXPECT_EQ(Report(c.type, c.value), EFI_SUCCESS);
    EXPECT_EQ(post.codes, c.post);
    for (const sim::IoAccess& a : Machine::Get().trace) EXPECT_NE(a.Port, 0xA00) << "no pattern, no hooks";
    EXPECT_TRUE(pit.tones.empty());
    ASSERT_EQ(fake.hobs.size(), c.hob ? 1u : 0u);
    if (!c.hob) continue;
    auto* hob = reinterpret_cast<const ErrorStatusCodeHob*>(fake.hobs[0]);
    EXPECT_EQ(hob->Header.Header.HobType, EFI_HOB_TYPE_GUID_EXTENSION);
    EXPECT_EQ(hob->Header.Header.HobLength, 32);
    EXPECT_EQ(std::memcmp(&hob->Header.Name, &gErrorStatusCodeHobGuid, sizeof(EFI_GUID)), 0);
    EXPECT_EQ(hob->CodeType, c.type);
    EXPECT_EQ(hob->Value, c.value);
  }
}

TEST_F(StatusCodeTest, EachErrorReportGetsItsOwnHob) {
  Report(0x80000002, 0x00011002);
  Report(0x80000002, 0x00011002);
  EXPECT_EQ(fake.hobs.size(), 2u);
  EXPECT_NE(fake.hobs[0], fake.hobs[1]);
  EXPECT_EQ(post.codes, (std::vector<uint8_t>{0x57, 0x57}));
}

TEST_F(StatusCodeTest, HobFailureStillShowsCheckpointAndBeeps) {
  fake.hob_fails = true;
  EXPECT_EQ(Report(0x80000002, 0x030F8002), EFI_SUCCESS);
  EXPECT_TRUE(fake.hobs.empty());
  EXPECT_EQ(post.codes, std::vector<uint8_t>{0x55});
  EXPECT_EQ(pit.tones.size(), 5u);
}

TEST_F(StatusCodeTest, NoMemoryPatternIsFiveTonesWithoutSignalThenReturns) {
  InstallStall();
  EXPECT_EQ(Report(0x80000002, 0x030F8002), EFI_SUCCESS);
  std::vector<std::string> want{"post:55", "save"};
  AppendRound(want, 5, true, false, 250000, 750000);
  want.push_back("sig:42");  // the saved byte is put back
  EXPECT_EQ(Timeline(), want);
  EXPECT_EQ(pit.control, 0xB6);
  EXPECT_EQ(pit.tones, std::vector<uint16_t>(5, 1325));
  EXPECT_EQ(fake.hobs.size(), 1u);
  EXPECT_EQ(signal.value, 0x42);
}

// Patterns are chosen by value alone, so a progress code plays one too.
TEST_F(StatusCodeTest, PatternsIgnoreTypeAndSeverity) {
  InstallStall();
  Report(0x00000001, 0x030F8002);
  EXPECT_TRUE(post.codes.empty());
  EXPECT_TRUE(fake.hobs.empty());
  EXPECT_EQ(pit.tones.size(), 5u);
}

TEST_F(StatusCodeTest, FinitePatternsWithSignal) {
  struct Case {
    UINT32 value;
    int tones;
    UINTN on, off;
  } cases[] = {{0xFFFF001B, 11, 1000000, 1000000}, {0x0303C01B, 8, 250000, 750000}};
  InstallStall();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.value);
    Machine::Get().trace.clear();
    stall.stalls.clear();
    EXPECT_EQ(Report(0x00000002, c.value), EFI_SUCCESS);
    std::vector<std::string> want{"save"};
    AppendRound(want, c.tones, true, true, c.on, c.off);
    want.push_back("sig:42");
    EXPECT_EQ(Timeline(), want);
  }
}

// After five audible rounds the endless patterns go on silently, the signal still toggling.
TEST_F(StatusCodeTest, EndlessPatternsNeverReturn) {
  struct Case {
    UINT32 value;
    int tones;
    std::vector<std::string> post;
  } cases[] = {{0x00051009, 5, {"post:53"}}, {0x0303800A, 8, {}}};
  InstallStall();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.value);
    Machine::Get().trace.clear();
    stall.stalls.clear();
    pit.tones.clear();
    size_t per_round = 2 * c.tones + 1;
    stall.halt_after = 8 * per_round;  // five audible rounds and three silent ones
    sim::RunResult r = sim::RunUntilHalt([&] { Report(0x80000002, c.value); });
    EXPECT_EQ(r.How, sim::RunResult::Halted);
    std::vector<std::string> want = c.post;
    want.push_back("save");
    for (int round = 0; round < 8; ++round) AppendRound(want, c.tones, round < 5, true, 250000, 750000);
    EXPECT_EQ(Timeline(), want);
    EXPECT_EQ(pit.tones.size(), 5u * c.tones);
  }
}

// Without a Stall PPI every delay is skipped: a finite pattern runs through at once.
TEST_F(StatusCodeTest, NoStallPpiSkipsDelays) {
  EXPECT_EQ(Report(0x80000002, 0x030F8002), EFI_SUCCESS);
  EXPECT_EQ(pit.tones.size(), 5u);
  EXPECT_TRUE(stall.stalls.empty());
  EXPECT_EQ(fake.locate_calls, 11);  // looked up for every delay all the same
}

TEST_F(StatusCodeTest, StallPpiIsLookedUpOnEveryDelay) {
  InstallStall();
  Report(0x80000002, 0x030F8002);
  EXPECT_EQ(stall.stalls.size(), 11u);
  EXPECT_EQ(fake.locate_calls, 11);
}

TEST_F(StatusCodeTest, SpeakerKeepsOtherBitsOfPort61) {
  using sim::In;
  using sim::Out;
  pit.port61 = 0x3C;
  status_code::SpeakerOn(0x10000 + 900);  // only the low 16 bits of the frequency count
  status_code::SpeakerOff();
  std::vector<sim::IoAccess> want{Out(0x43, 1, 0xB6), Out(0x42, 1, 0x2D), Out(0x42, 1, 0x05),
                                  In(0x61, 1, 0x3C),  Out(0x61, 1, 0x3F), In(0x61, 1, 0x3F),
                                  Out(0x61, 1, 0x3C)};
  EXPECT_EQ(Machine::Get().trace, want);
  EXPECT_EQ(pit.reload, 1325);
}

TEST_F(StatusCodeTest, SpeakerAtZeroHertzStaysSilent) {
  status_code::SpeakerOn(0x10000);
  EXPECT_TRUE(Machine::Get().trace.empty());
}

}  // namespace
