// Page allocation from the top of the free range: availability, 4 KiB alignment with its
// slack counted in the record, descending pages, and requests that cannot fit.
#include <gtest/gtest.h>

#include "core/pages.h"
#include "tests/support/core_fixture.h"

using coretest::CoreTest;

namespace {

class PagesTest : public CoreTest {
 protected:
  // Permanent memory as AllocatePages sees it: the fixture's list, with the free top put
  // `slack` bytes above a 4 KiB boundary.
  void MemoryReady(uint64_t slack) {
    P()->PermanentMemoryReady = 1;
    h = Core().Handoff();
    boundary = (h->EfiFreeMemoryTop - 0x2000) & ~0xFFFull;
    h->EfiFreeMemoryTop = boundary + slack;
  }
  const EFI_HOB_MEMORY_ALLOCATION* LastRecord() {
    return reinterpret_cast<const EFI_HOB_MEMORY_ALLOCATION*>((uintptr_t)(h->EfiEndOfHobList - 48));
  }
  EFI_HOB_HANDOFF_INFO_TABLE* h = nullptr;
  uint64_t boundary = 0;
};

TEST_F(PagesTest, UnavailableBeforePermanentMemory) {
  EFI_PHYSICAL_ADDRESS at = 0x55;
  const uint64_t top = Core().Handoff()->EfiFreeMemoryTop;
  EXPECT_EQ((*PS())->AllocatePages(PS(), EfiBootServicesData, 1, &at), EFI_NOT_AVAILABLE_YET);
  EXPECT_EQ(at, 0x55u);
  EXPECT_EQ(Core().Handoff()->EfiFreeMemoryTop, top);
}

TEST_F(PagesTest, AlignmentSlackIsCountedInTheFirstAllocation) {
  MemoryReady(2048);
  EFI_PHYSICAL_ADDRESS at = 0;
  ASSERT_EQ((*PS())->AllocatePages(PS(), EfiBootServicesCode, 1, &at), EFI_SUCCESS);
  EXPECT_EQ(at, boundary - 0x1000);
  EXPECT_EQ(h->EfiFreeMemoryTop, at);
  const EFI_HOB_MEMORY_ALLOCATION* rec = LastRecord();
  EXPECT_EQ(rec->Header.HobType, EFI_HOB_TYPE_MEMORY_ALLOCATION);
  EXPECT_EQ(rec->AllocDescriptor.MemoryBaseAddress, at);
  EXPECT_EQ(rec->AllocDescriptor.MemoryLength, 0x1000u + 2048);
  EXPECT_EQ(rec->AllocDescriptor.MemoryType, EfiBootServicesCode);
  const EFI_GUID zero{};
  EXPECT_EQ(memcmp(&rec->AllocDescriptor.Name, &zero, 16), 0);

  // Already aligned now: the next pages lie right below, without slack.
  EFI_PHYSICAL_ADDRESS next = 0;
  ASSERT_EQ((*PS())->AllocatePages(PS(), EfiBootServicesData, 2, &next), EFI_SUCCESS);
  EXPECT_EQ(next, at - 0x2000);
  EXPECT_EQ(LastRecord()->AllocDescriptor.MemoryLength, 0x2000u);
}

TEST_F(PagesTest, RequestsThatDoNotFitFailAndKeepOnlyTheAlignment) {
  MemoryReady(100);
  const uint64_t end = h->EfiEndOfHobList;
  const uint64_t free = boundary - h->EfiFreeMemoryBottom;
  const UINTN fitting = (UINTN)((free - 48) / 0x1000);
  // One page too many, and counts whose byte size overflows 32 bits (the multiplication
  // must not wrap into a small request).
  for (UINTN pages : {fitting + 1, (UINTN)0x100000, (UINTN)0xFFFFF, (UINTN)0x100001, (UINTN)0xFFFFFFFFu}) {
    EFI_PHYSICAL_ADDRESS at = 0x55;
    EXPECT_EQ((*PS())->AllocatePages(PS(), EfiBootServicesData, pages, &at), EFI_OUT_OF_RESOURCES) << pages;
    EXPECT_EQ(at, 0x55u);
    EXPECT_EQ(h->EfiFreeMemoryTop, boundary);
    EXPECT_EQ(h->EfiEndOfHobList, end);
  }
  EFI_PHYSICAL_ADDRESS at = 0;
  ASSERT_EQ((*PS())->AllocatePages(PS(), EfiBootServicesData, fitting, &at), EFI_SUCCESS);
  EXPECT_EQ(at, boundary - (uint64_t)fitting * 0x1000);
  EXPECT_GE(h->EfiFreeMemoryTop, h->EfiFreeMemoryBottom);
}

TEST_F(PagesTest, PagesAndTheirRecordMayUseUpTheRangeExactly) {
  MemoryReady(0);
  // Leave exactly one page plus a record free.
  VOID* hob = nullptr;
  const uint64_t spare = boundary - h->EfiFreeMemoryBottom - 0x1000 - 48;
  while (h->EfiFreeMemoryTop - h->EfiFreeMemoryBottom > 0x1000 + 48) {
    const uint64_t left = h->EfiFreeMemoryTop - h->EfiFreeMemoryBottom - 0x1000 - 48;
    ASSERT_EQ((*PS())->CreateHob(PS(), 4, (uint16_t)(left > 0xFFF8 ? 0xFFF8 : left), &hob), EFI_SUCCESS);
  }
  ASSERT_EQ(spare % 8, 0u);
  EFI_PHYSICAL_ADDRESS at = 0;
  ASSERT_EQ((*PS())->AllocatePages(PS(), EfiBootServicesData, 1, &at), EFI_SUCCESS);
  EXPECT_EQ(h->EfiFreeMemoryBottom, h->EfiFreeMemoryTop);
  EXPECT_EQ((*PS())->AllocatePages(PS(), EfiBootServicesData, 0, &at), EFI_OUT_OF_RESOURCES);
}

}  // namespace
