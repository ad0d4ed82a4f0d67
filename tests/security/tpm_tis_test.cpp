// The TIS transport and the TPM 2.0 commands against the simulated TPM: what goes over the
// wire, and every way the TPM or its answer can fail.
#include <gtest/gtest.h>

#include <cstring>

#include "security/tpm2_commands.h"
#include "tests/sim/tpm_model.h"

namespace {

using tpm::Status;

class TpmTis : public ::testing::Test {
 protected:
  void SetUp() override {
    // The machine is one object shared by all tests, so it is reset before the model goes on it. A
    // test that wants another model resets again and attaches its own; device addresses whichever
    // model is attached.
    sim::Machine::Get().Reset();
    model.Attach();
  }
  tpm::Tis device{tpm::kTisBase, {10, 5000}};
  sim::TpmModel model{{0x000B}};
};

TEST_F(TpmTis, DetectsTheFifoInterface) {
  // id starts at 1 so that the zero low bits checked below must have been written by the call.
  UINT32 didVid = 0, id = 1;
  EXPECT_EQ(tpm::TisDetect(device, &didVid, &id), Status::Success);
  EXPECT_EQ(didVid, 0x00011014u);
  EXPECT_EQ(id & 0xF, 0u);
}

TEST_F(TpmTis, NoDeviceFloatsAndIsNoTpm) {
  sim::Machine::Get().Reset();  // nothing at the address: the sim's plain memory is not mapped there
  model.vanish_after = 0;
  model.Attach();
  EXPECT_EQ(tpm::TisDetect(device, nullptr, nullptr), Status::NoTpm);
  EXPECT_EQ(tpm::Startup(device, tpm::kSuClear).Code, Status::NoTpm);
}

TEST_F(TpmTis, NoDeviceReadingZerosIsNoTpmAtOnce) {
  model.reads_zero = true;
  // The wait is measured on the simulated counter, so the bound does not depend on how fast the
  // host runs.
  UINT64 before = sim::Machine::Get().tsc;
  EXPECT_EQ(tpm::TisDetect(device, nullptr, nullptr), Status::NoTpm);
  EXPECT_LT(sim::Machine::Get().tsc - before, 10u);  // no wait for a register to turn valid
}

TEST_F(TpmTis, StartupThenAgainIsFine) {
  EXPECT_TRUE(tpm::Startup(device, tpm::kSuClear).Ok());
  EXPECT_EQ(model.startup_type, tpm::kSuClear);
  // A TPM already started answers TPM_RC_INITIALIZE, which is no failure.
  EXPECT_TRUE(tpm::Startup(device, tpm::kSuClear).Ok());
  EXPECT_TRUE(tpm::SelfTest(device).Ok());
  // Both Startup commands (0x144) reached the TPM before the SelfTest (0x143): the second success
  // comes from the TPM's answer, not from a remembered state.
  EXPECT_EQ(model.commands, (std::vector<uint32_t>{0x144, 0x144, 0x143}));
}

TEST_F(TpmTis, StartupStateWithoutSavedStateIsAResponseCode) {
  tpm::Result r = tpm::Startup(device, tpm::kSuState);
  // The transport worked and the TPM refused: Code says only that, and the TPM's own number is
  // kept beside it in ResponseCode.
  EXPECT_EQ(r.Code, Status::ResponseCode);
  EXPECT_EQ(r.ResponseCode, 0x84u);
}

TEST_F(TpmTis, ExtendReachesEveryActiveBankAndReadsBack) {
  sim::TpmModel three({0x0004, 0x000B, 0x000C});
  sim::Machine::Get().Reset();
  three.Attach();
  ASSERT_TRUE(tpm::Startup(device, tpm::kSuClear).Ok());
  tpm::BankSet banks = 0;
  // Starts true so that the check below shows the call clearing it.
  bool unknown = true;
  ASSERT_TRUE(tpm::GetActiveBanks(device, &banks, &unknown).Ok());
  EXPECT_EQ(banks, tpm::BankBit(0) | tpm::BankBit(1) | tpm::BankBit(2));
  EXPECT_FALSE(unknown);
  tpm::DigestSet d{};
  d.Banks = banks;
  // A different fill for each bank, 0x11 for bank 0, 0x22 for bank 1 and so on, so that a digest
  // sent to the wrong bank shows up in the comparison.
  for (UINT32 b = 0; b < tpm::kBankCount; ++b) memset(d.Digest[b], 0x11 * (b + 1), tpm::kMaxDigestSize);
  ASSERT_TRUE(tpm::PcrExtend(device, 0, d).Ok());
  ASSERT_EQ(three.extends.size(), 1u);
  EXPECT_EQ(three.extends[0].second, (std::vector<uint16_t>{0x0004, 0x000B, 0x000C}));
  for (UINT32 b = 0; b < 3; ++b) {
    // Large enough for the longest digest read here; only the bank's DigestSize bytes are
    // compared.
    UINT8 value[64] = {};
    ASSERT_TRUE(tpm::PcrRead(device, 0, b, value).Ok()) << b;
    std::vector<uint8_t> expected = three.Pcr(tpm::kBanks[b].AlgId, 0);
    EXPECT_EQ(std::vector<uint8_t>(value, value + tpm::kBanks[b].DigestSize), expected) << b;
    // Rules out a match between two PCRs that were both left at zero.
    EXPECT_NE(expected, std::vector<uint8_t>(expected.size(), 0));
  }
}

// The polls while the TPM works are counted apart, from the first one that finds it busy to
// the answer; a TPM that answers at once adds nothing.
TEST_F(TpmTis, WaitsOnABusyTpmAreCountedAndNothingElse) {
  UINT64 waited = 0;
  // The third member points at the counter that collects the waiting time; the fixture's device
  // leaves it out.
  const tpm::Tis counted{tpm::kTisBase, {10, 5000}, &waited};
  ASSERT_TRUE(tpm::Startup(counted, tpm::kSuClear).Ok());
  EXPECT_EQ(waited, 0u);
  model.busy_polls = 200;
  const UINT64 before = sim::Machine::Get().tsc;
  ASSERT_TRUE(tpm::SelfTest(counted).Ok());
  // Counting starts at the first busy poll, so 200 busy polls leave at least 199 steps to count.
  EXPECT_GE(waited, 199u);  // a counter read for each poll after the first busy one
  EXPECT_LE(waited, sim::Machine::Get().tsc - before);
}

TEST_F(TpmTis, UnknownActiveBankIsReported) {
  sim::TpmModel sm3({0x000B, 0x0012});
  sim::Machine::Get().Reset();
  sm3.Attach();
  ASSERT_TRUE(tpm::Startup(device, tpm::kSuClear).Ok());
  tpm::BankSet banks = 0;
  bool unknown = false;
  ASSERT_TRUE(tpm::GetActiveBanks(device, &banks, &unknown).Ok());
  // Bank 1 is algorithm 0x000B. 0x0012 has no bit in the set, so the flag is the only sign that
  // the TPM has one more active bank.
  EXPECT_EQ(banks, tpm::BankBit(1));
  EXPECT_TRUE(unknown);
}

// Every command byte for byte, as the TPM 2.0 library lays them out (big-endian).
TEST_F(TpmTis, CommandsOnTheWire) {
  using V = std::vector<uint8_t>;
  sim::TpmModel two({0x0004, 0x000B});
  sim::Machine::Get().Reset();
  two.Attach();
  ASSERT_TRUE(tpm::Startup(device, tpm::kSuClear).Ok());
  ASSERT_TRUE(tpm::SelfTest(device).Ok());
  tpm::BankSet banks;
  bool unknown;
  ASSERT_TRUE(tpm::GetActiveBanks(device, &banks, &unknown).Ok());
  tpm::DigestSet d{};
  d.Banks = banks;
  // The fills cover just the digest lengths, 20 bytes for SHA-1 and 32 for SHA-256, which are the
  // bytes that go on the wire.
  memset(d.Digest[0], 0xA1, 20);
  memset(d.Digest[1], 0xB2, 32);
  ASSERT_TRUE(tpm::PcrExtend(device, 2, d).Ok());
  UINT8 value[32];
  ASSERT_TRUE(tpm::PcrRead(device, 10, 1, value).Ok());
  ASSERT_TRUE(tpm::Shutdown(device, tpm::kSuState).Ok());
  // The total 0x57 is 87 bytes: header 10, PCR handle 4, authorization size 4, the password
  // session 9, digest count 4, then 2 + 20 and 2 + 32 for the two algorithm ids with their
  // digests. The tag is 0x8002 because the command carries a session; the others use 0x8001.
  V extend = {0x80, 0x02, 0, 0, 0, 0x57, 0, 0, 0x01, 0x82, 0, 0, 0, 2, 0, 0, 0, 9, 0x40, 0, 0, 9, 0, 0, 0, 0, 0,
              0, 0, 0, 2, 0, 0x04};
  extend.insert(extend.end(), 20, 0xA1);
  extend.insert(extend.end(), {0, 0x0B});
  extend.insert(extend.end(), 32, 0xB2);
  // In call order. The read of PCR 10 selects it with the three bytes 0, 4, 0: 10 = 8 * 1 + 2, so
  // it is bit 2 of the second byte.
  const std::vector<V> expected = {
      {0x80, 0x01, 0, 0, 0, 0x0C, 0, 0, 0x01, 0x44, 0, 0},
      {0x80, 0x01, 0, 0, 0, 0x0B, 0, 0, 0x01, 0x43, 0},
      {0x80, 0x01, 0, 0, 0, 0x16, 0, 0, 0x01, 0x7A, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1},
      extend,
      {0x80, 0x01, 0, 0, 0, 0x14, 0, 0, 0x01, 0x7E, 0, 0, 0, 1, 0, 0x0B, 3, 0, 0x04, 0},
      {0x80, 0x01, 0, 0, 0, 0x0C, 0, 0, 0x01, 0x45, 0, 1},
  };
  // Has to stop the test on a mismatch, since the loop indexes both lists by the same count.
  ASSERT_EQ(two.command_bytes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(two.command_bytes[i], expected[i]) << "command " << i;
}

struct FaultCase {
  const char* name;
  std::function<void(sim::TpmModel&)> fault;
  Status expected;
};

class TpmFaults : public TpmTis, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TpmFaults, EveryWaitEndsWithItsOwnStatus) {
  ASSERT_TRUE(tpm::Startup(device, tpm::kSuClear).Ok());
  // Switched on only after a good Startup, so that the fault meets the extend and its status is
  // the one compared.
  GetParam().fault(model);
  UINT64 before = sim::Machine::Get().tsc;
  tpm::DigestSet d{};
  d.Banks = tpm::BankBit(1);
  EXPECT_EQ(tpm::PcrExtend(device, 0, d).Code, GetParam().expected);
  // Bounded: a few timeouts' worth of polls, not for ever.
  EXPECT_LT(sim::Machine::Get().tsc - before, 200000u);
}

// Each name becomes part of the test's name, so GoogleTest needs it unique and free of spaces.
// SizeFieldBelowTheHeader sets the low size byte to 4, less than the 10 bytes of a response
// header.
INSTANTIATE_TEST_SUITE_P(
    Transport, TpmFaults,
    ::testing::Values(
        FaultCase{"LocalityNeverGranted", [](sim::TpmModel& m) { m.grant_locality = false; },
                  Status::LocalityNotGranted},
        FaultCase{"BurstCountZeroForEver", [](sim::TpmModel& m) { m.burst_zero = true; }, Status::BurstTimeout},
        FaultCase{"StsValidNeverSet", [](sim::TpmModel& m) { m.sts_never_valid = true; }, Status::StatusNeverValid},
        FaultCase{"TpmDisappears", [](sim::TpmModel& m) { m.vanish_after = 1; }, Status::NoTpm},
        FaultCase{"ResponseLongerThanTheBuffer",
                  [](sim::TpmModel& m) {
                    m.mutate_response = [](std::vector<uint8_t>& r) {
                      r.resize(600, 0);
                      // Big-endian 0x0258 = 600, the real length: header and data agree, so the
                      // size alone is at fault.
                      r[2] = 0, r[3] = 0, r[4] = 0x02, r[5] = 0x58;
                    };
                  },
                  Status::ResponseTooLarge},
        FaultCase{"SizeFieldBelowTheHeader",
                  [](sim::TpmModel& m) { m.mutate_response = [](std::vector<uint8_t>& r) { r[5] = 4; }; },
                  Status::ResponseMalformed},
        FaultCase{"MoreBytesThanAnnounced", [](sim::TpmModel& m) { m.offered_extra = 3; }, Status::ResponseMalformed},
        FaultCase{"LengthFieldPastTheResponse",
                  [](sim::TpmModel& m) {
                    // The session's hmac size claims bytes the response does not have.
                    m.mutate_response = [](std::vector<uint8_t>& r) { r.back() = 0x20; };
                  },
                  Status::BadResponse},
        FaultCase{"ResponseCodeOnExtend", [](sim::TpmModel& m) { m.extend_rc = 0x101; }, Status::ResponseCode}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

TEST_F(TpmTis, ExtendedPcrReadsBack) {
  ASSERT_TRUE(tpm::Startup(device, tpm::kSuClear).Ok());
  tpm::DigestSet d{};
  d.Banks = tpm::BankBit(1);
  // Bytes 0 to 31, all different, so that a shifted or reordered digest changes the PCR.
  for (int i = 0; i < 32; ++i) d.Digest[1][i] = (UINT8)i;
  ASSERT_TRUE(tpm::PcrExtend(device, 7, d).Ok());
  ASSERT_EQ(model.extends.size(), 1u);
  EXPECT_EQ(model.extends[0].first, 7u);
  // PCR 7's SHA-256 bank = SHA-256(zeros || digest).
  std::vector<uint8_t> pcr = model.Pcr(0x000B, 7);
  UINT8 read[32];
  ASSERT_TRUE(tpm::PcrRead(device, 7, 1, read).Ok());
  // The same bank by two routes: index 1 through the driver, algorithm 0x000B straight from the
  // model.
  EXPECT_EQ(std::vector<uint8_t>(read, read + 32), pcr);
}

}  // namespace
