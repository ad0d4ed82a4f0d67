// The core's debug lines: what a listener receives as string data, and the cut at capacity.
#include <gtest/gtest.h>

#include <string>

#include "core/debug_report.h"
#include "core/ppi_database.h"
#include "tests/support/core_fixture.h"
#include "tests/support/host_peims.h"

namespace {

class DebugReportTest : public coretest::CoreTest {
 protected:
  DebugReportTest() {
    entry_ = status_.PpiEntry();
    entry_.Flags |= EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
    EXPECT_EQ(InstallPpi(PS(), &entry_), EFI_SUCCESS);
  }
  coretest::StatusRecorder status_;
  EFI_PEI_PPI_DESCRIPTOR entry_;
};

TEST_F(DebugReportTest, LineArrivesAsAsciiStringDataOfADebugCode) {
  const EFI_GUID name{0x0123ABCD, 0x4567, 0x89EF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  DebugLine line;
  line.Text("n=").Decimal(0).Text(" ").Decimal(4294967295u).Text(" ").Hex32(0xA5).Text(" ").Guid(name);
  line.Report(PS());
  EXPECT_TRUE(status_.reports.empty());  // a debug code, not a progress or error report
  ASSERT_EQ(status_.debug.size(), 1u);
  EXPECT_EQ(status_.debug[0], "n=0 4294967295 0x000000A5 0123ABCD-4567-89EF-0123-456789ABCDEF");
}

TEST_F(DebugReportTest, TextPastTheCapacityIsCut) {
  DebugLine line;
  for (int i = 0; i < 20; ++i) line.Text("0123456789");
  line.Report(PS());
  ASSERT_EQ(status_.debug.size(), 1u);
  EXPECT_EQ(status_.debug[0].size(), 191u);
  EXPECT_EQ(status_.debug[0].substr(0, 20), "01234567890123456789");
}

// A GUID goes in whole while it fits and is cut where the line ends, one short of fitting too.
TEST_F(DebugReportTest, AGuidNearTheEndIsCutToTheCapacity) {
  const EFI_GUID name{0x0123ABCD, 0x4567, 0x89EF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  const std::string text = "0123ABCD-4567-89EF-0123-456789ABCDEF";
  for (size_t before : {size_t{155}, size_t{156}, size_t{170}, size_t{191}}) {
    status_.debug.clear();
    DebugLine line;
    for (size_t i = 0; i < before; ++i) line.Text("x");
    line.Guid(name).Report(PS());
    ASSERT_EQ(status_.debug.size(), 1u);
    EXPECT_EQ(status_.debug[0], std::string(before, 'x') + text.substr(0, 191 - before)) << before;
  }
}

// The parts a board names: where each ends in the text and what it stands for.
TEST_F(DebugReportTest, MarksSayWhereAFileAPpiAndAStatusEnd) {
  const EFI_GUID ppi{0x0123ABCD, 0x4567, 0x89EF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  EFI_GUID file{0xAABBCCDD, 0x1122, 0x3344, {0x55, 0x66, 0x77, 0x88, 0x99, 0x00, 0xAB, 0xCD}};
  DebugLine line;
  line.Text("f ").File(&file).Text(" p ").Ppi(ppi).Text(" s ").Status(EFI_NOT_FOUND).Text(".");
  line.Report(PS());
  ASSERT_EQ(status_.marks.size(), 1u);
  const std::vector<DebugMark>& m = status_.marks[0];
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].Kind, DebugMarkKind::File);
  EXPECT_EQ(m[0].What, &file);
  EXPECT_EQ(m[0].End, 2u + 36u);
  EXPECT_EQ(m[1].Kind, DebugMarkKind::Ppi);
  EXPECT_EQ(m[1].What, &ppi);
  EXPECT_EQ(m[1].End, 2u + 36u + 3u + 36u);
  EXPECT_EQ(m[2].Kind, DebugMarkKind::Status);
  EXPECT_EQ(m[2].Value, EFI_NOT_FOUND);
  EXPECT_EQ(status_.debug[0].substr(m[2].End - 10, 10), "0x8000000E");
  EXPECT_EQ(status_.debug[0].substr(m[2].End), ".");
}

}  // namespace
