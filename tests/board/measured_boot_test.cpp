// The DXE stand-in's check of measured boot: the replay of PEI's log against the PCRs the
// simulated TPM holds passes when they agree and fails the hand-off when they do not.
#include <gtest/gtest.h>

#include <cstring>

#include "board/qemu/dxe/measured_boot.h"
#include "pi/firmware_volume.h"
#include "security/tcg_event_log.h"
#include "security/tpm2_commands.h"
#include "tests/security/fake_pei.h"
#include "tests/sim/tpm_model.h"

extern "C" EFI_STATUS EFIAPI MeasurePeimEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**);

namespace {

class DxeReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Machine::Get().Reset();
    tpm.Attach();
    auto* h = reinterpret_cast<EFI_FIRMWARE_VOLUME_HEADER*>(volume.data());
    h->FvLength = volume.size();
    pei.boot_volume = volume.data();
    ASSERT_EQ(MeasurePeimEntry(nullptr, pei.Services()), EFI_SUCCESS);
  }
  const VOID* HobList() {
    VOID* list = nullptr;
    (*pei.Services())->GetHobList(pei.Services(), &list);
    return list;
  }
  test::FakePei pei;
  sim::TpmModel tpm{{0x0004, 0x000B}};
  std::vector<UINT8> volume = std::vector<UINT8>(0x1000, 0x5A);
};

TEST_F(DxeReplay, EqualPcrsPass) { EXPECT_TRUE(dxe::CheckMeasuredBoot(HobList())); }

TEST_F(DxeReplay, AnExtendTheLogDoesNotShowFails) {
  tpm::DigestSet d{};
  d.Banks = tpm::BankBit(1);
  ASSERT_TRUE(tpm::PcrExtend({tpm::kTisBase, {4, 4000}}, 0, d).Ok());
  EXPECT_FALSE(dxe::CheckMeasuredBoot(HobList()));
}

TEST_F(DxeReplay, ALogRecordThatDoesNotParseFails) {
  // The last record's event size made to run past its HOB.
  std::vector<std::vector<UINT8>> log = pei.GuidHobs(tcg::kEventLogHobGuid);
  ASSERT_GE(log.size(), 3u);
  UINT8* list = static_cast<UINT8*>(const_cast<VOID*>(HobList()));
  const std::vector<UINT8>& last = log.back();
  UINT8* found = nullptr;
  for (UINT8* p = list; p + last.size() < list + 64 * 1024 && found == nullptr; p += 8)
    if (std::memcmp(p, last.data(), last.size()) == 0) found = p;
  ASSERT_NE(found, nullptr);
  const UINT32 digests = 4 + 4 + 4 + (2 + 20) + (2 + 32);
  UINT32 huge = 0x10000;
  std::memcpy(found + digests, &huge, 4);
  EXPECT_FALSE(dxe::CheckMeasuredBoot(HobList()));
}

}  // namespace
