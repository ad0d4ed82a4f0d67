// The HOB list: the hand-off table, HOB and pool carving with 16-bit lengths, and the
// allocation records.
#include <gtest/gtest.h>

#include "core/hob_list.h"
#include "tests/support/core_fixture.h"

using coretest::CoreFixture;
using coretest::CoreTest;

namespace {

// Tests how the HOB list grows upward through free memory, with the end HOB moved along behind
// each addition. The first test has WriteHandoffTable lay out a plain buffer; the others drive a
// fixture's core through its PEI services and the Record functions. The hand-off HOB's
// EfiEndOfHobList, EfiFreeMemoryBottom and EfiFreeMemoryTop are the shared state, so tests save
// them before a call and compare them afterwards. Addr turns pointers into the 64-bit form those
// fields hold.
uint64_t Addr(const void* p) { return (uint64_t)(uintptr_t)p; }

TEST(HobList, HandoffTableOpensTheList) {
  // The buffer is read back as HOB structures with 64-bit fields, hence the 8-byte alignment.
  alignas(8) uint8_t buf[256] = {};
  ASSERT_EQ(WriteHandoffTable(7, Addr(buf), sizeof(buf)), EFI_SUCCESS);
  const auto* h = reinterpret_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(buf);
  EXPECT_EQ(h->Header.HobType, EFI_HOB_TYPE_HANDOFF);
  EXPECT_EQ(h->Header.HobLength, 56);
  EXPECT_EQ(h->Version, 9u);
  EXPECT_EQ(h->BootMode, 7u);
  EXPECT_EQ(h->EfiMemoryBottom, Addr(buf));
  EXPECT_EQ(h->EfiMemoryTop, Addr(buf) + 256);
  EXPECT_EQ(h->EfiFreeMemoryTop, Addr(buf) + 256);
  EXPECT_EQ(h->EfiEndOfHobList, Addr(buf) + 56);
  // Free memory starts after the end HOB: 56 bytes of table plus 8 of end HOB make 64.
  EXPECT_EQ(h->EfiFreeMemoryBottom, Addr(buf) + 64);
  const auto* end = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(buf + 56);
  EXPECT_EQ(end->HobType, EFI_HOB_TYPE_END_OF_HOB_LIST);
  EXPECT_EQ(end->HobLength, 8);
}

class HobListTest : public CoreTest {};

TEST_F(HobListTest, GetHobListReturnsTheHandoffHob) {
  VOID* list = nullptr;
  EXPECT_EQ((*PS())->GetHobList(PS(), &list), EFI_SUCCESS);
  EXPECT_EQ(list, Core().HobBuffer());
}

TEST_F(HobListTest, CreateHobRoundsUpAndConsumesExactlyThat) {
  EFI_HOB_HANDOFF_INFO_TABLE* h = Core().Handoff();
  const uint64_t end = h->EfiEndOfHobList, bottom = h->EfiFreeMemoryBottom, top = h->EfiFreeMemoryTop;
  VOID* hob = nullptr;
  ASSERT_EQ((*PS())->CreateHob(PS(), 0x1234, 13, &hob), EFI_SUCCESS);
  // The new HOB takes over the old end HOB's place; a fresh end HOB follows it, 16 bytes on.
  EXPECT_EQ(Addr(hob), end);
  const auto* g = static_cast<const EFI_HOB_GENERIC_HEADER*>(hob);
  EXPECT_EQ(g->HobType, 0x1234);
  EXPECT_EQ(g->HobLength, 16);
  EXPECT_EQ(g->Reserved, 0u);
  EXPECT_EQ(h->EfiEndOfHobList, end + 16);
  EXPECT_EQ(h->EfiFreeMemoryBottom, bottom + 16);
  EXPECT_EQ(h->EfiFreeMemoryTop, top);
  EXPECT_EQ(reinterpret_cast<EFI_HOB_GENERIC_HEADER*>((uintptr_t)h->EfiEndOfHobList)->HobType,
            EFI_HOB_TYPE_END_OF_HOB_LIST);
}

// HobLength is 16 bits: what rounds to 0 is refused rather than wrapped into a tiny HOB.
TEST_F(HobListTest, LengthsAHobLengthCannotHoldAreRefused) {
  EFI_HOB_HANDOFF_INFO_TABLE* h = Core().Handoff();
  const uint64_t end = h->EfiEndOfHobList;
  // Rounding up to 8 takes 0xFFF9 and 0xFFFF to 0x10000, which is 0 in 16 bits; 0 stays 0.
  for (uint16_t length : {(uint16_t)0, (uint16_t)0xFFF9, (uint16_t)0xFFFF}) {
    VOID* hob = nullptr;
    EXPECT_EQ((*PS())->CreateHob(PS(), 4, length, &hob), EFI_OUT_OF_RESOURCES) << length;
    EXPECT_EQ(h->EfiEndOfHobList, end);
  }
  VOID* hob = nullptr;
  // 0xFFF8 is the largest multiple of 8 that 16 bits hold, so it must still succeed.
  ASSERT_EQ((*PS())->CreateHob(PS(), 4, 0xFFF8, &hob), EFI_SUCCESS);
  EXPECT_EQ(static_cast<EFI_HOB_GENERIC_HEADER*>(hob)->HobLength, 0xFFF8);
}

TEST_F(HobListTest, PoolBuffersStartEightBytesIntoTheirHob) {
  EFI_HOB_HANDOFF_INFO_TABLE* h = Core().Handoff();
  const uint64_t end = h->EfiEndOfHobList;
  VOID* buf = nullptr;
  // A request for 0 bytes still gets a HOB, made of the 8-byte header alone.
  ASSERT_EQ((*PS())->AllocatePool(PS(), 0, &buf), EFI_SUCCESS);
  EXPECT_EQ(Addr(buf), end + 8);
  const auto* g = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>((uintptr_t)end);
  EXPECT_EQ(g->HobType, EFI_HOB_TYPE_MEMORY_POOL);
  EXPECT_EQ(g->HobLength, 8);

  // The largest pool request: 0xFFF0 plus the 8-byte header is 0xFFF8.
  ASSERT_EQ((*PS())->AllocatePool(PS(), 0xFFF0, &buf), EFI_SUCCESS);
  EXPECT_EQ(reinterpret_cast<EFI_HOB_GENERIC_HEADER*>((uint8_t*)buf - 8)->HobLength, 0xFFF8);

  const uint64_t before = h->EfiEndOfHobList;
  // With the header added, 0xFFF1 becomes 0xFFF9 and rounds to 0x10000. The last two would wrap in
  // a 32-bit sum, to 0 and 7, and could pass for tiny requests.
  for (UINTN size : {(UINTN)0xFFF1, (UINTN)0x10000, (UINTN)0xFFFFFFF8u, (UINTN)0xFFFFFFFFu}) {
    EXPECT_EQ((*PS())->AllocatePool(PS(), size, &buf), EFI_OUT_OF_RESOURCES) << size;
    EXPECT_EQ(h->EfiEndOfHobList, before);
  }
}

TEST(HobListRoom, FreeMemoryBoundsHobsAndPool) {
  CoreFixture core(64 + 48);  // 48 free bytes after the hand-off and end HOBs
  const EFI_PEI_SERVICES** ps = core.PeiServices();
  VOID* hob = nullptr;
  // 49 rounds up to 56, more than the 48 bytes free.
  EXPECT_EQ((*ps)->CreateHob(ps, 4, 49, &hob), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(hob, core.Handoff());  // the out pointer is set to the list head first
  VOID* buf = nullptr;
  // 41 plus the 8-byte header is 49, which again rounds to 56; 40 would have fitted.
  EXPECT_EQ((*ps)->AllocatePool(ps, 41, &buf), EFI_OUT_OF_RESOURCES);
  // An exact fit, which works only if the two refused requests consumed nothing.
  ASSERT_EQ((*ps)->CreateHob(ps, 4, 48, &hob), EFI_SUCCESS);
  EXPECT_EQ(core.Handoff()->EfiFreeMemoryBottom, core.Handoff()->EfiFreeMemoryTop);
  // With no bytes left, even an empty pool buffer fails, since its header needs 8.
  EXPECT_EQ((*ps)->AllocatePool(ps, 0, &buf), EFI_OUT_OF_RESOURCES);
}

// A range too small for even the hand-off table leaves the free bottom above the top:
// that is no room at all, not 4 GiB of it.
TEST_F(HobListTest, CrossedFreeRangeGivesNothing) {
  // Top minus bottom is now -8, which as an unsigned 32-bit number is 0xFFFFFFF8 and would seem to
  // fit any HOB.
  Core().Handoff()->EfiFreeMemoryTop = Core().Handoff()->EfiFreeMemoryBottom - 8;
  VOID* hob = nullptr;
  EXPECT_EQ((*PS())->CreateHob(PS(), 4, 8, &hob), EFI_OUT_OF_RESOURCES);
}

TEST_F(HobListTest, AllocationRecordsCarryNameBaseLengthAndType) {
  EFI_GUID name = coretest::TestGuid(5);
  // The first record will start where the end HOB is now, so this is taken before any is added.
  const uint64_t at = Core().Handoff()->EfiEndOfHobList;
  ASSERT_EQ(RecordAllocation(PS(), 0x12345000, 0x3000, &name, EfiBootServicesData), EFI_SUCCESS);
  // Without a name, the record must carry an all-zero GUID.
  ASSERT_EQ(RecordAllocation(PS(), 0x20000000, 0x10, nullptr, EfiACPIMemoryNVS), EFI_SUCCESS);
  ASSERT_EQ(RecordStack(PS(), 0x100000, 0x80000), EFI_SUCCESS);
  const auto* a = reinterpret_cast<const EFI_HOB_MEMORY_ALLOCATION*>((uintptr_t)at);
  const EFI_GUID zero{};
  struct Want {
    const EFI_GUID* name;
    uint64_t base, length;
    uint32_t type;
  } want[] = {{&name, 0x12345000, 0x3000, EfiBootServicesData},
              {&zero, 0x20000000, 0x10, EfiACPIMemoryNVS},
              {&gEfiHobMemoryAllocStackGuid, 0x100000, 0x80000, EfiLoaderData}};
  for (const Want& w : want) {
    EXPECT_EQ(a->Header.HobType, EFI_HOB_TYPE_MEMORY_ALLOCATION);
    EXPECT_EQ(a->Header.HobLength, 48);
    EXPECT_EQ(memcmp(&a->AllocDescriptor.Name, w.name, 16), 0);
    EXPECT_EQ(a->AllocDescriptor.MemoryBaseAddress, w.base);
    EXPECT_EQ(a->AllocDescriptor.MemoryLength, w.length);
    EXPECT_EQ(a->AllocDescriptor.MemoryType, w.type);
    // Steps by the structure's size, so the three records must lie back to back in call order.
    a++;
  }
}

}  // namespace
