// Walking the HOB list by type and by GUID, over lists built in the live core's HOB list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/hob_list.h"
#include "core/hob_walk.h"
#include "tests/support/core_fixture.h"

namespace {

// The core's list, grown HOB by HOB: At(0) is the hand-off HOB; each added HOB is
// (type, length[, GUID name]) with its length written as given, also when it is no
// multiple of 8 or shorter than a header (the HOB then still takes 8 bytes of the list).
class HobWalkTest : public coretest::CoreTest {
 protected:
  HobWalkTest() { hobs_.push_back(P()->HandoffHob); }
  void Add(uint16_t type, uint16_t length, const EFI_GUID* name = nullptr) {
    VOID* hob = nullptr;
    ASSERT_EQ(CreateHob(PS(), type, std::max<uint16_t>((length + 7) & ~7, 8), &hob), EFI_SUCCESS);
    static_cast<EFI_HOB_GENERIC_HEADER*>(hob)->HobLength = length;
    // A HOB too short for its name gets only the bytes that fit.
    if (name) std::memcpy((uint8_t*)hob + 8, name, std::min<size_t>(16, std::max<int>(length, 8) - 8));
    hobs_.push_back(hob);
  }
  void* At(size_t i) { return hobs_[i]; }
  void* End() { return reinterpret_cast<void*>((uintptr_t)P()->HandoffHob->EfiEndOfHobList); }
  // A HOB of Type planted in free memory, Offset bytes past the end HOB.
  void Plant(uint16_t type, size_t offset, const EFI_GUID* name = nullptr) {
    auto* h = reinterpret_cast<EFI_HOB_GUID_TYPE*>((uint8_t*)End() + offset);
    h->Header.HobType = type;
    h->Header.HobLength = 24;
    if (name) h->Name = *name;
  }

 private:
  std::vector<void*> hobs_;
};

TEST_F(HobWalkTest, StepsFromTheCurrentHobAndStopsAtTheEnd) {
  Add(EFI_HOB_TYPE_MEMORY_POOL, 16);
  Add(EFI_HOB_TYPE_MEMORY_ALLOCATION, 48);
  Add(EFI_HOB_TYPE_MEMORY_POOL, 8);
  void* hob = At(0);
  ASSERT_EQ(NextHobOfType(EFI_HOB_TYPE_MEMORY_POOL, &hob), EFI_SUCCESS);
  EXPECT_EQ(hob, At(1));
  ASSERT_EQ(NextHobOfType(EFI_HOB_TYPE_MEMORY_POOL, &hob), EFI_SUCCESS);  // never the current one
  EXPECT_EQ(hob, At(3));
  EXPECT_EQ(NextHobOfType(EFI_HOB_TYPE_MEMORY_POOL, &hob), EFI_NOT_FOUND);
  EXPECT_EQ(hob, At(3));
  hob = End();
  EXPECT_EQ(NextHobOfType(EFI_HOB_TYPE_HANDOFF, &hob), EFI_NOT_FOUND);
  EXPECT_EQ(hob, End());
  EXPECT_EQ(NextHobOfType(EFI_HOB_TYPE_HANDOFF, nullptr), EFI_INVALID_PARAMETER);
}

// Any PEIM can write a HOB header. A length below the header would never advance (0) or
// step into the HOB itself (4); one that is no multiple of 8 (10) misaligns every later
// HOB; one that jumps over the end HOB (into free memory, where a matching HOB is
// planted) runs off the list. Each ends the walk there, without returning that HOB.
TEST_F(HobWalkTest, UnsoundLengthsEndTheWalk) {
  for (uint16_t length : {0, 4, 10, 4096}) {
    SCOPED_TRACE(length);
    coretest::CoreFixture core;
    const EFI_PEI_SERVICES** ps = core.PeiServices();
    VOID* bad = nullptr;
    ASSERT_EQ(CreateHob(ps, EFI_HOB_TYPE_MEMORY_ALLOCATION, 16, &bad), EFI_SUCCESS);
    VOID* after = nullptr;
    ASSERT_EQ(CreateHob(ps, EFI_HOB_TYPE_MEMORY_POOL, 8, &after), EFI_SUCCESS);
    static_cast<EFI_HOB_GENERIC_HEADER*>(bad)->HobLength = length;
    // What a misaligned step lands on looks like a pool HOB.
    auto* body = static_cast<uint8_t*>(bad);
    const uint16_t pool[2] = {EFI_HOB_TYPE_MEMORY_POOL, 8};
    std::memcpy(body + 10, pool, sizeof pool);
    auto* end = (uint8_t*)(uintptr_t)core.Handoff()->EfiEndOfHobList;
    for (size_t at = 8; at < 4096 + 64; at += 8) {
      auto* h = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(end + at);
      h->HobType = EFI_HOB_TYPE_MEMORY_POOL;
      h->HobLength = 8;
    }
    // In a child that an alarm ends: a walk that does not advance fails, it does not hang.
    EXPECT_EXIT(
        {
          alarm(2);
          void* hob = core.Handoff();
          bool ok = NextHobOfType(EFI_HOB_TYPE_MEMORY_POOL, &hob) == EFI_NOT_FOUND;
          ok = ok && NextHobOfType(EFI_HOB_TYPE_MEMORY_ALLOCATION, &hob) == EFI_NOT_FOUND;
          void* start = core.Handoff();
          ok = ok && NextGuidHob(&gEfiHobMemoryAllocStackGuid, &start) == EFI_NOT_FOUND;
          _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// A walk stays inside the live list: a HOB pointer into free memory, past the end HOB,
// finds nothing.
TEST_F(HobWalkTest, HobOutsideTheListFindsNothing) {
  Plant(EFI_HOB_TYPE_MEMORY_POOL, 8);
  Plant(EFI_HOB_TYPE_MEMORY_POOL, 32);
  void* hob = (uint8_t*)End() + 8;
  EXPECT_EQ(NextHobOfType(EFI_HOB_TYPE_MEMORY_POOL, &hob), EFI_NOT_FOUND);
  EXPECT_EQ(hob, (uint8_t*)End() + 8);
}

TEST_F(HobWalkTest, NextGuidHobFindsEachNamedHobInTurn) {
  const EFI_GUID a = coretest::TestGuid(1), b = coretest::TestGuid(2);
  Add(EFI_HOB_TYPE_GUID_EXTENSION, 32, &a);
  Add(EFI_HOB_TYPE_MEMORY_POOL, 24, &b);  // b's bytes, but not a GUID HOB
  Add(EFI_HOB_TYPE_GUID_EXTENSION, 24, &b);
  Add(EFI_HOB_TYPE_GUID_EXTENSION, 40, &a);
  void* hob = At(0);
  ASSERT_EQ(NextGuidHob(&b, &hob), EFI_SUCCESS);
  EXPECT_EQ(hob, At(3));
  hob = At(0);
  ASSERT_EQ(NextGuidHob(&a, &hob), EFI_SUCCESS);
  EXPECT_EQ(hob, At(1));
  ASSERT_EQ(NextGuidHob(&a, &hob), EFI_SUCCESS);
  EXPECT_EQ(hob, At(4));
  EXPECT_EQ(NextGuidHob(&a, &hob), EFI_NOT_FOUND);
  EXPECT_EQ(hob, At(4));
  EXPECT_EQ(NextGuidHob(nullptr, &hob), EFI_INVALID_PARAMETER);
  EXPECT_EQ(NextGuidHob(&a, nullptr), EFI_INVALID_PARAMETER);
}

// A GUID HOB of 16 bytes holds half a name; read on past its length, the other half would
// be the end HOB's header, which this name is made to match.
TEST_F(HobWalkTest, NextGuidHobPassesOverAHobTooShortForItsName) {
  const EFI_GUID spilled{0x5A5A0001, 0x1234, 0x5678, {0xFF, 0xFF, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00}};
  Add(EFI_HOB_TYPE_GUID_EXTENSION, 16, &spilled);
  void* hob = At(0);
  EXPECT_EQ(NextGuidHob(&spilled, &hob), EFI_NOT_FOUND);
  EXPECT_EQ(hob, At(0));
}

}  // namespace
