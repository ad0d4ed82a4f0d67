// The measuring PEIM on the simulated TPM: what it measures, in which order, once per
// volume, into every active bank, and how it behaves without a TPM, on S3 and when the TPM
// fails half-way.
#include <gtest/gtest.h>

#include <bearssl_hash.h>

#include <cstring>

#include "pi/boot_mode.h"
#include "pi/dxe_handoff.h"
#include "pi/firmware_volume.h"
#include "pi/ppi/fv_info.h"
#include "security/event_log_walk.h"
#include "security/measure_ppi.h"
#include "security/tcg_event_log.h"
#include "security/tpm_status_hob.h"
#include "tests/security/fake_pei.h"
#include "tests/sim/tpm_model.h"

extern "C" EFI_STATUS EFIAPI MeasurePeimEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**);

namespace {

using Bytes = std::vector<UINT8>;

// A volume header with an extended header naming it, then FillByte up to Size.
struct FakeVolume {
  FakeVolume(UINT32 Size, UINT8 NameByte, UINT8 FillByte) : bytes(Size, FillByte) {
    auto* h = reinterpret_cast<EFI_FIRMWARE_VOLUME_HEADER*>(bytes.data());
    std::memset(h, 0, sizeof *h);
    h->FvLength = Size;
    h->ExtHeaderOffset = 0x48;
    std::memset(bytes.data() + 0x48, NameByte, 16);
  }
  UINTN Base() const { return reinterpret_cast<UINTN>(bytes.data()); }
  Bytes bytes;
};

const br_hash_class* Hash(UINT16 alg) {
  switch (alg) {
    case 0x0004: return &br_sha1_vtable;
    case 0x000B: return &br_sha256_vtable;
    case 0x000C: return &br_sha384_vtable;
    default: return &br_sha512_vtable;
  }
}

struct Record {
  UINT32 pcr, type;
  std::map<UINT16, Bytes> digests;
  Bytes event;
};

class Measure : public ::testing::Test {
 protected:
  void Boot(std::vector<UINT16> banks, EFI_BOOT_MODE mode = EFI_BOOT_WITH_FULL_CONFIGURATION) {
    sim::Machine::Get().Reset();
    tpm = std::make_unique<sim::TpmModel>(banks);
    tpm->Attach();
    Start(mode);
  }
  void Start(EFI_BOOT_MODE mode = EFI_BOOT_WITH_FULL_CONFIGURATION) {
    pei.boot_mode = mode;
    pei.boot_volume = boot.bytes.data();
    ASSERT_EQ(MeasurePeimEntry(nullptr, pei.Services()), EFI_SUCCESS);
  }
  void AnnounceVolume(const FakeVolume& v) {
    EFI_PEI_FIRMWARE_VOLUME_INFO_PPI info{};
    info.FvInfo = const_cast<UINT8*>(v.bytes.data());
    info.FvInfoSize = (UINT32)v.bytes.size();
    pei.Announce(gEfiPeiFirmwareVolumeInfoPpiGuid, &info);
  }
  void EndOfPei() { pei.Announce(gEfiEndOfPeiSignalPpiGuid, nullptr); }
  const tcg::TpmStatusHob& Status() {
    auto hobs = pei.GuidHobs(tcg::kTpmStatusHobGuid);
    EXPECT_EQ(hobs.size(), 1u);
    status_copy = hobs.at(0);
    return *reinterpret_cast<const tcg::TpmStatusHob*>(status_copy.data());
  }
  // The log records after its "Spec ID Event03" header, parsed with the log walker.
  std::vector<Record> Log(tcg::SpecIdInfo* info = nullptr) {
    auto hobs = pei.GuidHobs(tcg::kEventLogHobGuid);
    std::vector<Record> out;
    if (hobs.empty()) return out;
    tcg::SpecIdInfo spec{};
    UINT32 used = 0;
    EXPECT_TRUE(tcg::ParseSpecIdRecord(hobs[0].data(), (UINT32)hobs[0].size(), &spec, &used));
    if (info) *info = spec;
    for (size_t i = 1; i < hobs.size(); ++i) {
      tcg::Event2View e;
      EXPECT_TRUE(tcg::ParseEvent2Record(hobs[i].data(), (UINT32)hobs[i].size(), spec, &e)) << i;
      Record r{e.Pcr, e.EventType, {}, Bytes(e.Event, e.Event + e.EventSize)};
      for (UINT32 d = 0; d < e.DigestCount; ++d)
        r.digests[e.AlgorithmId[d]] = Bytes(e.Digest[d], e.Digest[d] + tcg::LogDigestSize(spec, e.AlgorithmId[d]));
      out.push_back(r);
    }
    return out;
  }
  // PCR Pcr of bank Alg replayed from the log.
  Bytes Replay(UINT16 alg, UINT32 pcr) {
    const br_hash_class* h = Hash(alg);
    Bytes value((h->desc >> BR_HASHDESC_OUT_OFF) & BR_HASHDESC_OUT_MASK, 0);
    for (const Record& r : Log()) {
      if (r.pcr != pcr || r.type == tcg::EV_NO_ACTION || !r.digests.count(alg)) continue;
      br_hash_compat_context c;
      h->init(&c.vtable);
      h->update(&c.vtable, value.data(), value.size());
      h->update(&c.vtable, r.digests.at(alg).data(), value.size());
      h->out(&c.vtable, value.data());
    }
    return value;
  }
  Bytes Digest(UINT16 alg, const Bytes& data) {
    const br_hash_class* h = Hash(alg);
    Bytes out((h->desc >> BR_HASHDESC_OUT_OFF) & BR_HASHDESC_OUT_MASK);
    br_hash_compat_context c;
    h->init(&c.vtable);
    h->update(&c.vtable, data.data(), data.size());
    h->out(&c.vtable, out.data());
    return out;
  }
  const MEASURE_PPI* Ppi() {
    for (const EFI_PEI_PPI_DESCRIPTOR* d : pei.ppis)
      if (std::memcmp(d->Guid, &gMeasurePpiGuid, sizeof(EFI_GUID)) == 0) return static_cast<const MEASURE_PPI*>(d->Ppi);
    return nullptr;
  }

  test::FakePei pei;
  std::unique_ptr<sim::TpmModel> tpm;
  FakeVolume boot{0x3000, 0xB0, 0x11}, main_volume{0x2000, 0xA1, 0x22}, dxe{0x1000, 0xD3, 0x33};
  Bytes status_copy;
};

TEST_F(Measure, CrtmAndBootVolumeFirstThenEachVolumeOnceInOrder) {
  Boot({0x000B});
  AnnounceVolume(main_volume);
  AnnounceVolume(main_volume);  // announced again: measured once
  AnnounceVolume(dxe);
  pei.AddFvHob(main_volume.Base(), main_volume.bytes.size());  // already measured
  FakeVolume handed{0x1000, 0xE4, 0x44};
  pei.AddFvHob(handed.Base(), handed.bytes.size());  // handed to DXE, never announced
  EndOfPei();
  std::vector<Record> log = Log();
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(log[0].type, tcg::EV_S_CRTM_VERSION);
  const FakeVolume* order[] = {&boot, &main_volume, &dxe, &handed};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(log[1 + i].pcr, 0u);
    EXPECT_EQ(log[1 + i].type, tcg::EV_EFI_PLATFORM_FIRMWARE_BLOB2);
    EXPECT_EQ(log[1 + i].digests.at(0x000B), Digest(0x000B, order[i]->bytes)) << i;
    // base and length as published, after the description
    const Bytes& e = log[1 + i].event;
    UINT64 base, length;
    std::memcpy(&base, e.data() + 1 + e[0], 8);
    std::memcpy(&length, e.data() + 1 + e[0] + 8, 8);
    EXPECT_EQ(base, order[i]->Base());
    EXPECT_EQ(length, order[i]->bytes.size());
  }
  EXPECT_EQ(std::string(log[1].event.begin() + 1, log[1].event.begin() + 1 + log[1].event[0]),
            "Fv(B0B0B0B0-B0B0-B0B0-B0B0-B0B0B0B0B0B0)");
  EXPECT_EQ(log[5].pcr, 1u);
  EXPECT_EQ(log[5].type, tcg::EV_PLATFORM_CONFIG_FLAGS);
  EXPECT_EQ(Status().VolumeCount, 4u);
  EXPECT_EQ(tpm->Pcr(0x000B, 0), Replay(0x000B, 0));
  EXPECT_EQ(tpm->Pcr(0x000B, 1), Replay(0x000B, 1));
  EXPECT_EQ(tpm->commands.front(), 0x144u);  // Startup first
}

TEST_F(Measure, AnAnnouncementNoVolumeFitsInIsReportedNotHashed) {
  Boot({0x000B});
  const size_t before = Log().size();
  EFI_PEI_FIRMWARE_VOLUME_INFO_PPI info{};
  info.FvInfo = reinterpret_cast<VOID*>(0xFFFF0000u);
  info.FvInfoSize = 0x20000;  // past 4 GiB
  pei.Announce(gEfiPeiFirmwareVolumeInfoPpiGuid, &info);
  info.FvInfo = main_volume.bytes.data();
  info.FvInfoSize = 8;  // shorter than a header
  pei.Announce(gEfiPeiFirmwareVolumeInfoPpiGuid, &info);
  EXPECT_EQ(Log().size(), before);
  EXPECT_EQ(pei.reports.back().substr(0, 8), "03038107");
}

class Banks : public Measure, public ::testing::WithParamInterface<std::vector<UINT16>> {};

TEST_P(Banks, EveryActiveBankExtendedAndLogged) {
  Boot(GetParam());
  AnnounceVolume(main_volume);
  tcg::SpecIdInfo spec{};
  std::vector<Record> log = Log(&spec);
  ASSERT_EQ(spec.AlgorithmCount, GetParam().size());
  for (UINT32 i = 0; i < spec.AlgorithmCount; ++i) EXPECT_EQ(spec.AlgorithmId[i], GetParam()[i]);
  for (UINT16 alg : GetParam()) {
    for (const Record& r : log) EXPECT_TRUE(r.digests.count(alg));
    EXPECT_EQ(tpm->Pcr(alg, 0), Replay(alg, 0)) << alg;
  }
}

INSTANTIATE_TEST_SUITE_P(Combinations, Banks,
                         ::testing::Values(std::vector<UINT16>{0x0004}, std::vector<UINT16>{0x000B},
                                           std::vector<UINT16>{0x0004, 0x000B, 0x000C},
                                           std::vector<UINT16>{0x000B, 0x000C, 0x000D},
                                           std::vector<UINT16>{0x0004, 0x000B, 0x000C, 0x000D}));

// A TPM that takes its time: the polls go to the TPM waits, not into what measuring cost.
TEST_F(Measure, WaitsOnABusyTpmAreCountedApartFromMeasuring) {
  sim::Machine::Get().Reset();
  tpm = std::make_unique<sim::TpmModel>(std::vector<UINT16>{0x000B});
  tpm->busy_polls = 1000;
  tpm->Attach();
  Start();
  AnnounceVolume(main_volume);
  const tcg::TpmStatusHob& s = Status();
  ASSERT_GE(tpm->commands.size(), 5u);  // Startup, SelfTest, GetCapability and the extends
  EXPECT_GE(s.TpmWaitInstructions, 999u * tpm->commands.size());
  EXPECT_GT(s.MeasureInstructions, 0u);
  EXPECT_LT(s.MeasureInstructions, 1000u);
}

TEST_F(Measure, NoTpmMeasuresNothingAndSaysSo) {
  sim::Machine::Get().Reset();  // nothing at the TPM's address: the bus floats
  sim::TpmModel absent;
  absent.vanish_after = 0;
  absent.Attach();
  Start();
  AnnounceVolume(main_volume);
  EXPECT_TRUE(pei.GuidHobs(tcg::kEventLogHobGuid).empty());
  EXPECT_EQ(Status().Flags & (tcg::kTpmFound | tcg::kTpmStarted), 0u);
  EXPECT_EQ(Status().FailureStatus, (UINT32)tpm::Status::NoTpm);
  ASSERT_NE(Ppi(), nullptr);
  UINT8 blob[4] = {};
  EXPECT_EQ(Ppi()->MeasureBlob(pei.Services(), 7, 0x80000001, blob, 4, blob, 4), EFI_NOT_STARTED);
}

TEST_F(Measure, TpmThatDisappearsMidBootLeavesErrorSeparatorsAndSkipsNothingSilently) {
  sim::Machine::Get().Reset();
  tpm = std::make_unique<sim::TpmModel>(std::vector<UINT16>{0x000B});
  tpm->vanish_after = 6;  // gone while it runs the sixth command: FVMAIN's extend
  tpm->Attach();
  Start();
  AnnounceVolume(main_volume);  // its extend fails
  AnnounceVolume(dxe);          // logged, not extended
  const tcg::TpmStatusHob& s = Status();
  EXPECT_TRUE(s.Flags & tcg::kTpmFailed);
  EXPECT_EQ(s.FailureStatus, (UINT32)tpm::Status::ResponseTimeout);
  EXPECT_EQ(s.FailureEvent, 3u);  // header, CRTM, boot volume, then FVMAIN's failed
  EXPECT_EQ(s.Unextended, 1u);
  std::vector<Record> log = Log();
  ASSERT_EQ(log.size(), 2u + 1u + 8u + 1u);
  for (UINT32 p = 0; p < 8; ++p) {
    EXPECT_EQ(log[3 + p].type, tcg::EV_SEPARATOR);
    EXPECT_EQ(log[3 + p].pcr, p);
    EXPECT_EQ(log[3 + p].event, (Bytes{1, 0, 0, 0}));
  }
  EXPECT_EQ(log.back().digests.at(0x000B), Digest(0x000B, dxe.bytes));
  UINT8 blob[4] = {};
  EXPECT_EQ(Ppi()->MeasureBlob(pei.Services(), 7, 0x80000001, blob, 4, blob, 4), EFI_DEVICE_ERROR);
  bool reported = false;
  for (const std::string& r : pei.reports) reported = reported || r.find("TPM failed at event 3: response-timeout") != std::string::npos;
  EXPECT_TRUE(reported);
}

TEST_F(Measure, ResponseCodeOnExtendClosesThePcrsWithErrors) {
  Boot({0x000B});
  tpm->extend_rc = 0x101;
  AnnounceVolume(main_volume);
  EXPECT_EQ(Status().FailureStatus, (UINT32)tpm::Status::ResponseCode);
  EXPECT_EQ(Status().FailureResponseCode, 0x101u);
  // The separators did not reach the TPM either (same response): its PCR 0 is the boot's so far.
  EXPECT_NE(tpm->Pcr(0x000B, 0), Replay(0x000B, 0));
}

TEST_F(Measure, S3ResumeStartsWithStateAndMeasuresNothing) {
  sim::Machine::Get().Reset();
  tpm = std::make_unique<sim::TpmModel>(std::vector<UINT16>{0x000B});
  tpm->state_saved = true;
  tpm->Attach();
  Start(EFI_BOOT_ON_S3_RESUME);
  EXPECT_EQ(tpm->startup_type, 1u);
  EXPECT_TRUE(pei.notifications.empty());
  EXPECT_TRUE(pei.GuidHobs(tcg::kEventLogHobGuid).empty());
  EXPECT_TRUE(tpm->extends.empty());
}

TEST_F(Measure, S3ResumeWithoutSavedStateStartsClearAndClosesThePcrs) {
  sim::Machine::Get().Reset();
  tpm = std::make_unique<sim::TpmModel>(std::vector<UINT16>{0x000B});
  tpm->Attach();
  Start(EFI_BOOT_ON_S3_RESUME);
  EXPECT_EQ(tpm->startup_type, 0u);
  EXPECT_EQ(Status().FailureStatus, (UINT32)tpm::Status::StartupStateFailed);
  ASSERT_EQ(tpm->extends.size(), 8u);
  for (UINT32 p = 0; p < 8; ++p) EXPECT_EQ(tpm->extends[p].first, p);
}

}  // namespace

// The log's header gives each algorithm's digest size, and the walker sizes digests by it; a
// reader that replays a known algorithm reads that algorithm's own size. A header that gives
// a known algorithm another size would have such a reader run past the record.
TEST(EventLogWalker, AHeaderThatMisSizesAKnownAlgorithmIsRefused) {
  struct Case {
    UINT16 alg, size;
    bool accepted;
  } cases[] = {{tpm::kAlgSha256, 32, true}, {tpm::kAlgSha256, 1, false}, {tpm::kAlgSha1, 32, false},
               {0x0012, 32, true}};  // an algorithm this firmware does not hash: its size is the header's word
  for (const Case& c : cases) {
    Bytes event(tcg::kSpecIdSignature, tcg::kSpecIdSignature + 16);
    const UINT8 rest[] = {0, 0, 0, 0, 0, 2, 0, 1, 1, 0, 0, 0, (UINT8)c.alg, (UINT8)(c.alg >> 8), (UINT8)c.size,
                          (UINT8)(c.size >> 8), 0};
    event.insert(event.end(), rest, rest + sizeof rest);
    Bytes record(8 + 20, 0);
    record[4] = (UINT8)tcg::EV_NO_ACTION;
    const UINT32 n = (UINT32)event.size();
    for (UINT32 i = 0; i < 4; ++i) record.push_back((UINT8)(n >> (8 * i)));
    record.insert(record.end(), event.begin(), event.end());
    tcg::SpecIdInfo info{};
    UINT32 used = 0;
    EXPECT_EQ(tcg::ParseSpecIdRecord(record.data(), (UINT32)record.size(), &info, &used), c.accepted)
        << std::hex << c.alg << " size " << std::dec << c.size;
  }
}
