// Walks that stay inside the HOB list: a damaged length or a bogus end in the hand-off HOB
// ends the walk with EFI_VOLUME_CORRUPTED instead of leading it into the memory that follows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <vector>

#include "core/hob_range.h"

namespace {

// A list in a buffer: the hand-off HOB, then HOBs of the given (type, length), then the end HOB.
class List {
 public:
  explicit List(const std::vector<std::pair<uint16_t, uint16_t>>& hobs) : words_(1024, 0) {
    auto* handoff = reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(words_.data());
    handoff->Header = {EFI_HOB_TYPE_HANDOFF, sizeof *handoff, 0};
    size_t at = sizeof *handoff;
    for (auto [type, length] : hobs) {
      offsets_.push_back(at);
      *reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(Bytes() + at) = {type, length, 0};
      at += length;
    }
    end_ = at;
    *reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(Bytes() + at) = {EFI_HOB_TYPE_END_OF_HOB_LIST, 8, 0};
    handoff->EfiEndOfHobList = reinterpret_cast<uintptr_t>(Bytes() + at);
    handoff->EfiFreeMemoryBottom = handoff->EfiEndOfHobList + 8;
  }
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(words_.data()); }
  VOID* Head() { return words_.data(); }
  VOID* Hob(size_t i) { return Bytes() + offsets_.at(i); }
  EFI_HOB_GENERIC_HEADER* Header(size_t i) { return static_cast<EFI_HOB_GENERIC_HEADER*>(Hob(i)); }
  EFI_HOB_HANDOFF_INFO_TABLE* Handoff() { return static_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(Head()); }
  VOID* End() { return Bytes() + end_; }

 private:
  std::vector<uint64_t> words_;
  std::vector<size_t> offsets_;
  size_t end_ = 0;
};

TEST(HobRange, FindsHobsOfATypeInOrderAndStopsAtTheEnd) {
  List list({{EFI_HOB_TYPE_CPU, 16}, {EFI_HOB_TYPE_FV, 24}, {EFI_HOB_TYPE_CPU, 16}});
  const HobRange range = HobRangeOf(list.Head());
  VOID* at = list.Head();
  ASSERT_EQ(NextHobOfTypeInRange(range, EFI_HOB_TYPE_CPU, &at), EFI_SUCCESS);
  EXPECT_EQ(at, list.Hob(0));
  ASSERT_EQ(NextHobOfTypeInRange(range, EFI_HOB_TYPE_CPU, &at), EFI_SUCCESS);
  EXPECT_EQ(at, list.Hob(2));
  EXPECT_EQ(NextHobOfTypeInRange(range, EFI_HOB_TYPE_CPU, &at), EFI_NOT_FOUND);
  EXPECT_EQ(at, list.Hob(2));
  VOID* end = list.End();
  EXPECT_EQ(NextHobInRange(range, &end), EFI_NOT_FOUND);
}

TEST(HobRange, GuidHobsNeedTheirWholeName) {
  List list({{EFI_HOB_TYPE_GUID_EXTENSION, 16}, {EFI_HOB_TYPE_GUID_EXTENSION, 32}});
  const EFI_GUID name{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  std::memcpy(static_cast<uint8_t*>(list.Hob(0)) + 8, &name, 8);  // room for half a name only
  std::memcpy(static_cast<uint8_t*>(list.Hob(1)) + 8, &name, sizeof name);
  VOID* at = list.Head();
  ASSERT_EQ(NextGuidHobInRange(HobRangeOf(list.Head()), &name, &at), EFI_SUCCESS);
  EXPECT_EQ(at, list.Hob(1));
}

TEST(HobRange, DamagedLengthsAndEndsStopTheWalk) {
  struct Case {
    const char* what;
    size_t hob;        // whose length is damaged: 1 the FV HOB in between, 2 the CPU HOB sought
    uint16_t length;   // was 24 or 16
    int64_t endShift;  // added to the hand-off HOB's end
  };
  const Case cases[] = {
      {"a length of 0", 1, 0, 0},
      {"a length below a header", 1, 4, 0},
      {"a length that is not a multiple of 8", 1, 20, 0},
      {"a length leading past the end HOB", 1, 0x800, 0},
      {"a length leading into the end HOB's middle", 1, 28, 0},
      {"the sought HOB reaching past the end", 2, 0x800, 0},
      {"an end below the list's start", 1, 24, -0x10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    List list({{EFI_HOB_TYPE_CPU, 16}, {EFI_HOB_TYPE_FV, 24}, {EFI_HOB_TYPE_CPU, 16}});
    list.Header(c.hob)->HobLength = c.length;
    list.Handoff()->EfiEndOfHobList += c.endShift;
    VOID* at = list.Hob(0);
    // A length that would not advance must end the walk: run it in a child that an alarm
    // ends, so that a walk that loops fails the test instead of hanging it.
    EXPECT_EXIT(
        {
          alarm(2);
          EFI_STATUS status = NextHobOfTypeInRange(HobRangeOf(list.Head()), EFI_HOB_TYPE_CPU, &at);
          _exit(status == EFI_VOLUME_CORRUPTED && at == list.Hob(0) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(HobRange, AFreeMemoryBottomBelowTheEndHobCutsTheRange) {
  List list({{EFI_HOB_TYPE_CPU, 16}, {EFI_HOB_TYPE_FV, 24}});
  list.Handoff()->EfiFreeMemoryBottom = reinterpret_cast<uintptr_t>(list.Hob(1)) + 8;  // the FV HOB sticks out
  VOID* at = list.Head();
  EXPECT_EQ(NextHobOfTypeInRange(HobRangeOf(list.Head()), EFI_HOB_TYPE_FV, &at), EFI_VOLUME_CORRUPTED);
}

}  // namespace
