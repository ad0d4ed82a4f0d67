// Forwarding services: status codes, reset, boot mode.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/boot_mode.h"
#include "core/ppi_database.h"
#include "core/status_services.h"
#include "pi/ppi/reset.h"
#include "tests/support/core_fixture.h"
#include "tests/support/host_peims.h"

namespace {

// Checks that status reports, resets and the boot mode go through to what backs them. Plain
// functions wrapped in PPIs stand in for the providers and leave what they saw in globals, which
// the tests read after calling a service directly or through the PEI services table. Those globals
// outlive a test, so a test that counts or lists calls clears its own first. Each provider must be
// installed before the call meant to reach it.
class StatusServicesTest : public coretest::CoreTest {};

// Arguments of the latest Forward call. Forward fills this by position, so the field order must
// match its initializer.
struct Forwarded {
  const EFI_PEI_SERVICES** ps;
  uint32_t type, value, instance;
  const EFI_GUID* caller;
  const EFI_STATUS_CODE_DATA* data;
} g_forwarded;

EFI_STATUS EFIAPI Forward(const EFI_PEI_SERVICES** ps, EFI_STATUS_CODE_TYPE t, EFI_STATUS_CODE_VALUE v, UINT32 i,
                          const EFI_GUID* c, const EFI_STATUS_CODE_DATA* d) {
  g_forwarded = {ps, t, v, i, c, d};
  // An error no other step here returns, so seeing it at the caller proves the PPI's own status
  // came back.
  return EFI_DEVICE_ERROR;
}

TEST_F(StatusServicesTest, ReportGoesUnchangedToTheFirstStatusCodePpi) {
  EXPECT_EQ(ReportStatusCode(PS(), 1, 2, 3, nullptr, nullptr), EFI_NOT_AVAILABLE_YET);
  EFI_PEI_PROGRESS_CODE_PPI first{Forward};
  coretest::StatusRecorder second;
  // Only the last descriptor may carry the terminate flag: 0x10 lets the list run on to the second
  // entry, which gets the flag below.
  EFI_PEI_PPI_DESCRIPTOR ppis[2] = {{0x10u, &gEfiPeiStatusCodePpiGuid, &first}, second.PpiEntry()};
  ppis[1].Flags |= EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
  ASSERT_EQ(InstallPpi(PS(), ppis), EFI_SUCCESS);
  const EFI_GUID caller = coretest::TestGuid(9);
  EFI_STATUS_CODE_DATA data{20, 0, caller};
  EXPECT_EQ((*PS())->ReportStatusCode(PS(), 0x80000002u, 0x03028000u, 7, &caller, &data), EFI_DEVICE_ERROR);
  EXPECT_EQ(g_forwarded.ps, PS());
  EXPECT_EQ(g_forwarded.type, 0x80000002u);
  EXPECT_EQ(g_forwarded.value, 0x03028000u);
  EXPECT_EQ(g_forwarded.instance, 7u);
  // Addresses are compared, not contents: the caller GUID and data must arrive as the same
  // pointers.
  EXPECT_EQ(g_forwarded.caller, &caller);
  EXPECT_EQ(g_forwarded.data, &data);
  EXPECT_TRUE(second.reports.empty());
}

// Which of three status-code PPIs saw each report's value, in order.
std::vector<std::pair<int, uint32_t>> g_seen;
// A PPI function gets no context argument, so each N makes a separate function that can tell which
// PPI was called.
template <int N>
EFI_STATUS EFIAPI Seen(const EFI_PEI_SERVICES**, EFI_STATUS_CODE_TYPE, EFI_STATUS_CODE_VALUE v, UINT32,
                       const EFI_GUID*, const EFI_STATUS_CODE_DATA*) {
  g_seen.push_back({N, v});
  return EFI_SUCCESS;
}

// The first status-code PPI is kept once a report has found it; a reinstall can make another
// one the first, either way round.
TEST_F(StatusServicesTest, AReinstallChangesWhichStatusCodePpiIsFirst) {
  EFI_PEI_PROGRESS_CODE_PPI a{Seen<0>}, b{Seen<1>}, c{Seen<2>};
  const EFI_GUID other = coretest::TestGuid(5);
  EFI_PEI_PPI_DESCRIPTOR ppis[3] = {{0x10u, &other, &c}, {0x10u, &gEfiPeiStatusCodePpiGuid, &a},
                                    {0x80000010u, &gEfiPeiStatusCodePpiGuid, &b}};
  ASSERT_EQ(InstallPpi(PS(), ppis), EFI_SUCCESS);
  g_seen.clear();
  ReportCoreStatus(PS(), EFI_PROGRESS_CODE, 1);
  ReportCoreStatus(PS(), EFI_PROGRESS_CODE, 2);
  EFI_PEI_PPI_DESCRIPTOR notStatus{0x80000010u, &other, &a};
  // The entry of `a` now carries another GUID, so report 3 must reach `b` although `a` had been
  // found before.
  ASSERT_EQ(ReInstallPpi(PS(), &ppis[1], &notStatus), EFI_SUCCESS);
  ReportCoreStatus(PS(), EFI_PROGRESS_CODE, 3);
  EFI_PEI_PPI_DESCRIPTOR nowStatus{0x80000010u, &gEfiPeiStatusCodePpiGuid, &c};
  // Entry 0 stands ahead of `b`, so once it becomes a status-code PPI, report 4 goes to `c` while
  // `b` is still installed.
  ASSERT_EQ(ReInstallPpi(PS(), &ppis[0], &nowStatus), EFI_SUCCESS);
  ReportCoreStatus(PS(), EFI_PROGRESS_CODE, 4);
  EXPECT_EQ(g_seen, (std::vector<std::pair<int, uint32_t>>{{0, 1u}, {0, 2u}, {1, 3u}, {2, 4u}}));
}

int g_resets = 0;
EFI_STATUS EFIAPI Reset(const EFI_PEI_SERVICES**) {
  ++g_resets;
  // Returning at all, with a distinctive status, lets the test see that ResetSystem passes the
  // PPI's result back.
  return EFI_UNSUPPORTED;
}

TEST_F(StatusServicesTest, ResetWithoutResetPpiReportsAndReturnsNotAvailableYet) {
  coretest::StatusRecorder status;
  EFI_PEI_PPI_DESCRIPTOR statusPpi = status.PpiEntry();
  statusPpi.Flags |= EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
  ASSERT_EQ(InstallPpi(PS(), &statusPpi), EFI_SUCCESS);
  EXPECT_EQ((*PS())->ResetSystem(PS()), EFI_NOT_AVAILABLE_YET);
  EXPECT_EQ(status.reports, (std::vector<coretest::StatusReport>{{0x40000002u, 0x030F8001u}}));

  EFI_PEI_RESET_PPI reset{Reset};
  EFI_PEI_PPI_DESCRIPTOR resetPpi{0x80000010u, &gEfiPeiResetPpiGuid, &reset};
  ASSERT_EQ(InstallPpi(PS(), &resetPpi), EFI_SUCCESS);
  g_resets = 0;
  EXPECT_EQ(ResetSystem(PS()), EFI_UNSUPPORTED);
  EXPECT_EQ(g_resets, 1);
  // Still the one report from the first call: a reset that finds its PPI adds none.
  EXPECT_EQ(status.reports.size(), 1u);
}

TEST_F(StatusServicesTest, BootModeLivesInTheHandoffHob) {
  // Starts at a value other than the expected one, so the check below fails if nothing is written.
  EFI_BOOT_MODE mode = 0xFF;
  EXPECT_EQ(GetBootMode(PS(), &mode), EFI_SUCCESS);
  EXPECT_EQ(mode, EFI_BOOT_WITH_FULL_CONFIGURATION);
  EXPECT_EQ(SetBootMode(PS(), 0x12345678u), EFI_SUCCESS);  // any value is taken
  EXPECT_EQ(P()->HandoffHob->BootMode, 0x12345678u);
  EXPECT_EQ((*PS())->GetBootMode(PS(), &mode), EFI_SUCCESS);
  EXPECT_EQ(mode, 0x12345678u);
  EXPECT_EQ(GetBootMode(PS(), nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
