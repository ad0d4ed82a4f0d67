// RecordListPpi with and without its source.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/record_list.h"
#include "tests/platform/fake_services.h"

namespace {

// Checks that GetRecordList copies out the records of a source PPI, and what it does without one.
// The source's payload is a 32-bit count followed by 8-byte records. Tests put a Source's
// descriptor straight into the fake's installed list, where GetRecordList finds it through the
// services pointer. The size argument goes in as the buffer's capacity and comes back as the bytes
// needed or copied.
struct Source {
  UINT32 count = 3;
  UINT8 records[24];
  // Points at this very object, so a Source must stay in place while its descriptor is installed;
  // a copy would still refer to the original.
  EFI_PEI_PPI_DESCRIPTOR descriptor{0x80000010u, &gRecordListSourcePpiGuid, this};
  Source() {
    for (int i = 0; i < 24; ++i) records[i] = (UINT8)(0x10 + i);
  }
};
static_assert(offsetof(Source, records) == 4, "the records follow the count");

TEST(RecordListTest, InstallsItsPpiWhateverInstallPpiSays) {
  platform_test::FakeServices fake;
  fake.install_status = EFI_OUT_OF_RESOURCES;
  EXPECT_EQ(InstallRecordListPpi(nullptr, fake.ps()), EFI_SUCCESS);
  fake.install_status = EFI_SUCCESS;
  EXPECT_EQ(InstallRecordListPpi(nullptr, fake.ps()), EFI_SUCCESS);
  // Of the two calls only the second left a descriptor, so the first success hid a failed install.
  ASSERT_EQ(fake.installed.size(), 1u);
  EXPECT_EQ(fake.installed[0]->Flags, 0x80000010u);
  EXPECT_EQ(static_cast<RecordListPpi*>(fake.installed[0]->Ppi)->GetRecordList, GetRecordList);
}

TEST(RecordListTest, HandsOutTheSourceRecords) {
  platform_test::FakeServices fake;
  Source source;
  fake.installed.push_back(&source.descriptor);
  UINT8 buffer[32];
  std::memset(buffer, 0xCC, sizeof(buffer));
  // A capacity of 0 asks for the length: 3 records of 8 bytes give 24.
  UINT64 size = 0;
  EXPECT_EQ(GetRecordList(fake.ps(), &size, buffer), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 24u);
  size = 23;
  EXPECT_EQ(GetRecordList(fake.ps(), &size, buffer), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(buffer[0], 0xCC) << "a short buffer is not touched";
  size = 24;
  EXPECT_EQ(GetRecordList(fake.ps(), &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(size, 24u);
  EXPECT_EQ(std::memcmp(buffer, source.records, 24), 0);
  EXPECT_EQ(buffer[24], 0xCC);
  size = 32;
  EXPECT_EQ(GetRecordList(fake.ps(), &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(size, 24u) << "the size says what was copied";
}

TEST(RecordListTest, WithoutSourceOneZeroRecord) {
  platform_test::FakeServices fake;
  UINT8 buffer[8];
  std::memset(buffer, 0xCC, sizeof(buffer));
  UINT64 size = 8;
  EXPECT_EQ(GetRecordList(fake.ps(), &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(size, 8u);
  for (UINT8 b : buffer) EXPECT_EQ(b, 0);
  size = 7;
  EXPECT_EQ(GetRecordList(fake.ps(), &size, buffer), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 8u);
}

TEST(RecordListTest, NullArgumentsAreRefused) {
  platform_test::FakeServices fake;
  EXPECT_EQ(GetRecordList(fake.ps(), nullptr, nullptr), EFI_INVALID_PARAMETER);
  // With no source the need is one 8-byte record, so this capacity would do and only the null
  // buffer causes the refusal.
  UINT64 size = 8;
  EXPECT_EQ(GetRecordList(fake.ps(), &size, nullptr), EFI_INVALID_PARAMETER);
  // An empty source needs no buffer.
  Source empty;
  empty.count = 0;
  fake.installed.push_back(&empty.descriptor);
  size = 0;
  EXPECT_EQ(GetRecordList(fake.ps(), &size, nullptr), EFI_SUCCESS);
  EXPECT_EQ(size, 0u);
}

// A count whose byte length no 32-bit length can hold (or whose records would run past the
// end of the address space) is refused before anything is copied or reported.
TEST(RecordListTest, NeedBeyondA32BitLengthIsRefused) {
  platform_test::FakeServices fake;
  Source huge;
  fake.installed.push_back(&huge.descriptor);
  UINT8 buffer[16];
  std::memset(buffer, 0xCC, sizeof(buffer));
  // In 32 bits 0x20000001 * 8 would wrap to 8 and pass for one record, and 0x20000000 * 8 would
  // wrap to 0 and pass for an empty source.
  for (UINT32 count : {0x20000001u, 0xFFFFFFFFu, 0x20000000u}) {
    huge.count = count;
    // Exceeds the true need of the two smaller counts, so their refusal cannot come from a short
    // buffer.
    UINT64 size = 0x200000008ull;
    EXPECT_EQ(GetRecordList(fake.ps(), &size, buffer), EFI_BAD_BUFFER_SIZE) << count;
    EXPECT_EQ(size, 0x200000008ull) << count;
    EXPECT_EQ(buffer[0], 0xCC) << count;
  }
}

}  // namespace
