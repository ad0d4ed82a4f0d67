// The policy on files and the two extraction PPIs, against a live core record (the state HOB
// in its HOB list, the services anchor below its IDT).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ppi_database.h"
#include "pi/section.h"
#include "pi/ppi/progress_code.h"
#include "pi/status_code_string.h"
#include "security/crc32_section_ppi.h"
#include "security/file_policy.h"
#include "security/security_policy.h"
#include "security/signed_section_ppi.h"
#include "security/verify_report.h"
#include "security/verifier_hob.h"
#include "security/verify_settings.h"
#include "tests/security/verify_fixture.h"
#include "tests/support/core_fixture.h"

namespace {

using namespace verifytest;

struct Report {
  uint32_t value;
  std::string text;
};
std::vector<Report> g_reports;

EFI_STATUS EFIAPI Record(const EFI_PEI_SERVICES**, EFI_STATUS_CODE_TYPE, EFI_STATUS_CODE_VALUE Value, UINT32,
                         const EFI_GUID*, const EFI_STATUS_CODE_DATA* Data) {
  const auto* text = reinterpret_cast<const EFI_STATUS_CODE_STRING_DATA*>(Data);
  g_reports.push_back({Value, text ? text->String.Ascii : ""});
  return EFI_SUCCESS;
}

class PolicyTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    g_reports.clear();
    ASSERT_EQ(InstallPpi(PS(), &recorder_), EFI_SUCCESS);
    state_ = CreateVerifyState(PS());
    ASSERT_NE(state_, nullptr);
    keys_ = KeyHash();
    state_->KeyHashes = (UINT32)(uintptr_t)keys_.data();
    state_->KeyCount = 1;
  }
  FileJudgement Judge(const Bytes& File) { return JudgeFile(state_, File.data()); }
  EFI_STATUS Ask(const Bytes& File) {
    BOOLEAN defer = FALSE;
    EFI_STATUS s = AuthenticateFile(PS(), nullptr, 0, nullptr, const_cast<uint8_t*>(File.data()), &defer);
    EXPECT_FALSE(defer);
    return s;
  }

  EFI_PEI_PROGRESS_CODE_PPI statusPpi_{Record};
  EFI_PEI_PPI_DESCRIPTOR recorder_{EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                   &gEfiPeiStatusCodePpiGuid, &statusPpi_};
  VerifyState* state_ = nullptr;
  Bytes keys_;
};

Bytes Tampered(Bytes Section) {
  Section[kDataAt + 5] ^= 0x40;
  return Section;
}

Bytes Concat(Bytes A, const Bytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

TEST_F(PolicyTest, AFileRunsOnlyWhenItsImageLiesInASignedSectionThatVerifies) {
  struct Case {
    const char* what;
    Bytes stream;
    bool trusted;
    const char* reason;
  };
  const Bytes signedPeim = Signed(PeimStream());
  const Bytes ui = Section(EFI_SECTION_USER_INTERFACE, {'X', 0, 0, 0});
  Bytes unopened = Concat({0x5A, 0x1E, 0x0D, 0x1A, 0x22, 0x33, 0x44, 0x55, 1, 2, 3, 4, 5, 6, 7, 8, 24, 0, 1, 0},
                          PeimStream(9));
  unopened = Section(EFI_SECTION_GUID_DEFINED, unopened);
  Bytes wrongHash = signedPeim, pastFile = signedPeim;
  wrongHash[kHashTypeAt] ^= 1;
  pastFile[2] = 1;  // a size 64 KiB larger than the file
  const std::vector<Case> cases = {
      {"signed", signedPeim, true, "signature verified"},
      {"a name before the signed section", Concat(ui, signedPeim), true, "signature verified"},
      {"tampered", Tampered(signedPeim), false, "signature does not verify"},
      {"untrusted key", Signed(PeimStream(), "untrusted"), false, "signed with a key that is not trusted"},
      {"unsigned", PeimStream(), false, "an image outside any signed section"},
      {"an image before the signed section", Concat(PeimStream(), signedPeim), false,
       "an image outside any signed section"},
      {"compressed outside", Section(EFI_SECTION_COMPRESSION, {0, 0, 0, 0, 0}), false,
       "compressed content outside any signed section"},
      {"nothing to run", ui, false, "not signed"},
      {"a wrong HashType", wrongHash, false, "cert block names a hash other than SHA-256"},
      {"a section size past the file", pastFile, false, "damaged section stream"},
      // The dependency search takes the first PEI_DEPEX before it opens anything: one ahead of
      // the signed section would decide, unsigned, when the signed image runs.
      // A PEIM that asks to be shadowed is searched again after memory, without a second check,
      // by then maybe with an extraction PPI for this GUID: what it wraps would run unsigned.
      {"a GUID-defined section no PPI opens yet, before the signed section", Concat(unopened, signedPeim), false,
       "an encapsulation outside any signed section"},
      {"a dependency before the signed section", Concat(Section(EFI_SECTION_PEI_DEPEX, {0x06, 0x08}), signedPeim),
       false, "a dependency expression outside any signed section"},
  };
  std::vector<Bytes> files;  // alive for the whole test: verdicts are remembered by address
  for (uint32_t i = 0; i < cases.size(); ++i) {
    files.push_back(PeimFile(cases[i].stream, i));
    FileJudgement j = Judge(files.back());
    EXPECT_EQ(j.Trusted, cases[i].trusted) << cases[i].what;
    EXPECT_STREQ(j.Reason, cases[i].reason) << cases[i].what;
  }
}

TEST_F(PolicyTest, TheBootVolumeAndVerifiedVolumesAreTrustedWithoutSignatures) {
  Bytes unsignedFile = PeimFile(PeimStream());
  EXPECT_FALSE(Judge(unsignedFile).Trusted);
  state_->BootVolume = (UINT32)(uintptr_t)unsignedFile.data();
  state_->BootVolumeLength = (UINT32)unsignedFile.size();
  EXPECT_STREQ(Judge(unsignedFile).Reason, "in the boot volume");
  state_->BootVolumeLength = 0;
  // A volume carried in a signed section: every file inside the verified data is trusted.
  Bytes carrier = Signed(Concat(Section(EFI_SECTION_RAW, {0, 0, 0, 0}), PeimStream()));
  SignedSectionView view{};
  ASSERT_EQ(CheckSection(state_, carrier.data(), &view), Verdict::Verified);
  EXPECT_FALSE(Judge(PeimFile(PeimStream())).Trusted);
  EXPECT_TRUE(InVerifiedData(state_, (uintptr_t)carrier.data() + kDataAt + 8, 16));
  EXPECT_FALSE(InVerifiedData(state_, (uintptr_t)carrier.data() + kDataAt + 8, carrier.size()));
}

// The verdicts are kept in a table of VERIFY_MAX_SECTIONS; a board with more signed PEIMs
// than that must still trust the files of a verified volume checked after them.
TEST_F(PolicyTest, AVerifiedVolumeKeepsItsVerdictWhenSignedPeimsFillTheTable) {
  const Bytes peim = Signed(PeimStream());
  std::vector<Bytes> peims(2 * VERIFY_MAX_SECTIONS, peim);  // one section each, at its own address
  SignedSectionView view{};
  for (uint32_t i = 0; i < VERIFY_MAX_SECTIONS; ++i) ASSERT_EQ(CheckSection(state_, peims[i].data(), &view), Verdict::Verified);
  const Bytes inner = PeimFile(PeimStream(3), 7);
  const Bytes carrier = Signed(Section(EFI_SECTION_FIRMWARE_VOLUME_IMAGE, inner));
  ASSERT_EQ(CheckSection(state_, carrier.data(), &view), Verdict::Verified);
  const uint8_t* file = carrier.data() + kDataAt + 4;
  EXPECT_STREQ(JudgeFile(state_, file).Reason, "in a verified volume");
  for (uint32_t i = VERIFY_MAX_SECTIONS; i < peims.size(); ++i) CheckSection(state_, peims[i].data(), &view);
  EXPECT_STREQ(JudgeFile(state_, file).Reason, "in a verified volume");
  const uint32_t checks = state_->Signatures;
  EXPECT_EQ(CheckSection(state_, peims.back().data(), &view), Verdict::Verified);
  EXPECT_EQ(state_->Signatures, checks);  // the latest verdicts are kept
}

TEST_F(PolicyTest, EnforceRefusesAndReportsOnceNamingTheFileAndWhy) {
  Bytes file = PeimFile(Tampered(Signed(PeimStream())), 0xAB);
  EXPECT_EQ(Ask(file), EFI_SECURITY_VIOLATION);
  EXPECT_EQ(Ask(file), EFI_SECURITY_VIOLATION);  // the next pass asks again
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].value, SC_VERIFY_REFUSED);
  EXPECT_EQ(g_reports[0].text, "file 05EC00AB-0001-0002-0304-05060708090A refused: signature does not verify");
  Bytes good = PeimFile(Signed(PeimStream()), 2);
  EXPECT_EQ(Ask(good), EFI_SUCCESS);
  EXPECT_EQ(g_reports.size(), 1u);
}

TEST_F(PolicyTest, LogOnlyRunsTheFileAndSaysSo) {
  state_->Mode = (UINT32)VerifyMode::LogOnly;
  Bytes file = PeimFile(PeimStream(), 0xCD);
  EXPECT_EQ(Ask(file), EFI_SUCCESS);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].value, SC_VERIFY_LOG_ONLY);
  EXPECT_EQ(g_reports[0].text,
            "file 05EC00CD-0001-0002-0304-05060708090A runs unverified (log-only policy): an image outside any "
            "signed section");
}

TEST_F(PolicyTest, WithoutItsStateThePolicyRefusesEverything) {
  state_->Header.Name.Data1 ^= 1;  // the state HOB is no longer found
  Bytes file = PeimFile(Signed(PeimStream()));
  EXPECT_EQ(Ask(file), EFI_SECURITY_VIOLATION);
}

// The policy takes the state beside the installed signed-section PPI, as the verifier PEIM
// leaves them, over the first state HOB of the list; a PPI of that GUID that is no copy of the
// verifier's (another routine), or does not lie in a state HOB of the list, sends it back to
// the walk.
struct BesideCase {
  const char* what;
  bool sameRoutine, nameKept, inList;
  bool besidePpi;  // else the fixture's state, the first in the list
};

void PrintTo(const BesideCase& c, std::ostream* os) { *os << c.what; }

class StateBesidePpiTest : public PolicyTest, public ::testing::WithParamInterface<BesideCase> {};

TEST_P(StateBesidePpiTest, TheStateIsTheOneBesideTheInstalledSignedSectionPpi) {
  const BesideCase& c = GetParam();
  const EFI_PEI_NOTIFY_DESCRIPTOR none{EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                       &gEfiPeiStatusCodePpiGuid, nullptr};
  const EFI_PEI_NOTIFY_DESCRIPTOR lists[2] = {none, none};
  VerifierHob* hob = CreateVerifierHob(PS(), gSignedSectionPpiDescriptor, lists, none);
  ASSERT_NE(hob, nullptr);
  hob->State.KeyHashes = state_->KeyHashes;
  hob->State.KeyCount = 1;
  if (!c.sameRoutine) hob->SignedSectionPpi.ExtractSection = nullptr;
  if (!c.nameKept) hob->State.Header.Name.Data1 ^= 1;
  // A copy of the verifier's PPI outside the HOB list, which has no state beside it.
  EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI loose = hob->SignedSectionPpi;
  EFI_PEI_PPI_DESCRIPTOR looseDescriptor = {hob->SignedSectionDescriptor.Flags, hob->SignedSectionDescriptor.Guid, &loose};
  ASSERT_EQ(InstallPpi(PS(), c.inList ? &hob->SignedSectionDescriptor : &looseDescriptor), EFI_SUCCESS);
  Bytes file = PeimFile(PeimStream(), 0xEF);
  EXPECT_EQ(Ask(file), EFI_SECURITY_VIOLATION);
  EXPECT_EQ(hob->State.RefusedCount, c.besidePpi ? 1u : 0u);
  EXPECT_EQ(state_->RefusedCount, c.besidePpi ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Ppis, StateBesidePpiTest,
                         ::testing::Values(BesideCase{"Verifiers", true, true, true, true},
                                           BesideCase{"AnotherRoutine", false, true, true, false},
                                           BesideCase{"NoStateHobBehindIt", true, false, true, false},
                                           BesideCase{"OutsideTheList", true, true, false, false}),
                         [](const ::testing::TestParamInfo<BesideCase>& info) { return std::string(info.param.what); });

TEST_F(PolicyTest, TheExtractionHandsOutTheDataInPlaceMarkedAndChecksOnce) {
  const Bytes good = Signed(PeimStream());
  const Bytes bad = Tampered(good);
  VOID* out = nullptr;
  UINT32 size = 0, auth = 0;
  ASSERT_EQ(ExtractSignedSection(nullptr, good.data(), &out, &size, &auth), EFI_SUCCESS);
  EXPECT_EQ(out, good.data() + kDataAt);
  EXPECT_EQ(size, good.size() - kDataAt);
  EXPECT_EQ(auth, EFI_AUTH_STATUS_IMAGE_SIGNED);
  ASSERT_EQ(ExtractSignedSection(nullptr, good.data(), &out, &size, &auth), EFI_SUCCESS);
  EXPECT_EQ(state_->Signatures, 1u);  // the second search reads the remembered verdict
  ASSERT_EQ(ExtractSignedSection(nullptr, bad.data(), &out, &size, &auth), EFI_SUCCESS);
  EXPECT_EQ(auth, EFI_AUTH_STATUS_IMAGE_SIGNED | EFI_AUTH_STATUS_TEST_FAILED);
  Bytes wrongHash = good;
  wrongHash[kHashTypeAt] ^= 1;
  EXPECT_EQ(ExtractSignedSection(nullptr, wrongHash.data(), &out, &size, &auth), EFI_UNSUPPORTED);
  Bytes cut(good.begin(), good.begin() + 300);
  cut[0] = 44, cut[1] = 1;
  EXPECT_EQ(ExtractSignedSection(nullptr, cut.data(), &out, &size, &auth), EFI_VOLUME_CORRUPTED);
  EXPECT_EQ(ExtractSignedSection(nullptr, nullptr, &out, &size, &auth), EFI_INVALID_PARAMETER);
}

TEST_F(PolicyTest, TemporaryRamVerdictsAreForgottenWhenMemoryComes) {
  const Bytes good = Signed(PeimStream());
  SignedSectionView view{};
  ASSERT_EQ(CheckSection(state_, good.data(), &view), Verdict::Verified);
  state_->TemporaryRam = (UINT32)(uintptr_t)good.data();
  state_->TemporaryRamLength = (UINT32)good.size();
  ForgetTemporaryRam(state_);
  EXPECT_EQ(FindChecked(state_, good.data()), nullptr);
}

Bytes Crc32Section(const Bytes& Data, uint32_t Crc) {
  Bytes body = {0xB0, 0xCD, 0x1B, 0xFC, 0x31, 0x7D, 0xAA, 0x49, 0x93, 0x6A, 0xA4, 0x60, 0x0D, 0x9D, 0xD0, 0x83,
                28, 0, 0x02, 0, (uint8_t)Crc, (uint8_t)(Crc >> 8), (uint8_t)(Crc >> 16), (uint8_t)(Crc >> 24)};
  body.insert(body.end(), Data.begin(), Data.end());
  return Section(EFI_SECTION_GUID_DEFINED, body);
}

TEST(Crc32Section, GoodDataOpensAndDamagedDataDoesNot) {
  const Bytes data = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc32(data.data(), (UINT32)data.size()), 0xCBF43926u);  // the published check value
  VOID* out = nullptr;
  UINT32 size = 0, auth = 7;
  Bytes good = Crc32Section(data, 0xCBF43926u);
  good.resize(28 + data.size());  // the stream's padding is not the section's
  ASSERT_EQ(ExtractCrc32Section(nullptr, good.data(), &out, &size, &auth), EFI_SUCCESS);
  EXPECT_EQ(out, good.data() + 28);
  EXPECT_EQ(size, data.size());
  EXPECT_EQ(auth, 0u);
  Bytes bad = good;
  bad[30] ^= 1;
  EXPECT_EQ(ExtractCrc32Section(nullptr, bad.data(), &out, &size, &auth), EFI_CRC_ERROR);
  Bytes shortSection = Section(EFI_SECTION_GUID_DEFINED, Bytes(good.begin() + 4, good.begin() + 24));
  EXPECT_EQ(ExtractCrc32Section(nullptr, shortSection.data(), &out, &size, &auth), EFI_VOLUME_CORRUPTED);
  Bytes farOffset = good;
  farOffset[20] = 200;
  EXPECT_EQ(ExtractCrc32Section(nullptr, farOffset.data(), &out, &size, &auth), EFI_VOLUME_CORRUPTED);
}

TEST(VerifyPolicyFile, OnlyLogOnlyRelaxesThePolicy) {
  struct Case {
    const char* text;
    VerifyMode mode;
    bool known;
  } cases[] = {{"enforce\n", VerifyMode::Enforce, true},   {"log-only", VerifyMode::LogOnly, true},
               {"log-only\r\n", VerifyMode::LogOnly, true}, {"log-onlyx", VerifyMode::Enforce, false},
               {"", VerifyMode::Enforce, false},            {"LOG-ONLY", VerifyMode::Enforce, false}};
  for (const Case& c : cases) {
    bool known = !c.known;
    EXPECT_EQ(ReadPolicy(reinterpret_cast<const UINT8*>(c.text), (UINT32)strlen(c.text), &known), c.mode) << c.text;
    EXPECT_EQ(known, c.known) << c.text;
  }
}

}  // namespace
