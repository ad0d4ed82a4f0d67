// Walking the HOB list by type and by GUID.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/hob_walk.h"
#include "tests/support/core_fixture.h"

namespace {

// A hand-built list: each HOB is (type, length[, GUID name]), the end HOB last.
class HobList {
 public:
  void Add(uint16_t type, uint16_t length, const EFI_GUID* name = nullptr) {
    size_t at = bytes_.size();
    bytes_.resize(at + (length < 8 ? 8 : length));  // a short HOB still has its header
    auto* h = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(&bytes_[at]);
    h->HobType = type;
    h->HobLength = length;
    // A HOB too short for its name gets only the bytes that fit; the rest of the name is
    // whatever follows it.
    if (name) std::memcpy(&bytes_[at + 8], name, std::min<size_t>(16, bytes_.size() - at - 8));
    offsets_.push_back(at);
  }
  void Finish() {
    Add(EFI_HOB_TYPE_END_OF_HOB_LIST, 8);
    storage_.assign((bytes_.size() + 7) / 8, 0);
    std::memcpy(storage_.data(), bytes_.data(), bytes_.size());
  }
  void* At(size_t i) { return reinterpret_cast<uint8_t*>(storage_.data()) + offsets_[i]; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<size_t> offsets_;
  std::vector<uint64_t> storage_;
};

TEST(NextHobOfType, StepsFromTheCurrentHobAndStopsAtTheEnd) {
  HobList list;
  list.Add(EFI_HOB_TYPE_HANDOFF, 56);
  list.Add(EFI_HOB_TYPE_MEMORY_POOL, 16);
  list.Add(EFI_HOB_TYPE_MEMORY_ALLOCATION, 48);
  list.Add(EFI_HOB_TYPE_MEMORY_POOL, 8);
  list.Finish();
  void* hob = list.At(0);
  ASSERT_EQ(NextHobOfType(EFI_HOB_TYPE_MEMORY_POOL, &hob), EFI_SUCCESS);
  EXPECT_EQ(hob, list.At(1));
  ASSERT_EQ(NextHobOfType(EFI_HOB_TYPE_MEMORY_POOL, &hob), EFI_SUCCESS);  // never the current one
  EXPECT_EQ(hob, list.At(3));
  EXPECT_EQ(NextHobOfType(EFI_HOB_TYPE_MEMORY_POOL, &hob), EFI_NOT_FOUND);
  EXPECT_EQ(hob, list.At(3));
  hob = list.At(4);  // the end HOB itself
  EXPECT_EQ(NextHobOfType(EFI_HOB_TYPE_HANDOFF, &hob), EFI_NOT_FOUND);
  EXPECT_EQ(hob, list.At(4));
  EXPECT_EQ(NextHobOfType(EFI_HOB_TYPE_HANDOFF, nullptr), EFI_INVALID_PARAMETER);
}

// A HOB shorter than its header would never advance (0) or step into itself (4).
TEST(NextHobOfType, AHobShorterThanItsHeaderEndsTheWalk) {
  for (uint16_t length : {0, 4}) {
    HobList list;
    list.Add(EFI_HOB_TYPE_HANDOFF, 56);
    list.Add(EFI_HOB_TYPE_MEMORY_POOL, length);
    list.Add(EFI_HOB_TYPE_MEMORY_POOL, 8);
    list.Finish();
    void* hob = list.At(0);
    EXPECT_EQ(NextHobOfType(EFI_HOB_TYPE_MEMORY_POOL, &hob), EFI_NOT_FOUND) << length;
    EXPECT_EQ(hob, list.At(0));
  }
}

TEST(NextGuidHob, FindsEachNamedHobInTurn) {
  const EFI_GUID a = coretest::TestGuid(1), b = coretest::TestGuid(2);
  HobList list;
  list.Add(EFI_HOB_TYPE_HANDOFF, 56);
  list.Add(EFI_HOB_TYPE_GUID_EXTENSION, 32, &a);
  list.Add(EFI_HOB_TYPE_MEMORY_POOL, 24, &b);  // b's bytes, but not a GUID HOB
  list.Add(EFI_HOB_TYPE_GUID_EXTENSION, 24, &b);
  list.Add(EFI_HOB_TYPE_GUID_EXTENSION, 40, &a);
  list.Finish();
  void* hob = list.At(0);
  ASSERT_EQ(NextGuidHob(&b, &hob), EFI_SUCCESS);
  EXPECT_EQ(hob, list.At(3));
  hob = list.At(0);
  ASSERT_EQ(NextGuidHob(&a, &hob), EFI_SUCCESS);
  EXPECT_EQ(hob, list.At(1));
  ASSERT_EQ(NextGuidHob(&a, &hob), EFI_SUCCESS);
  EXPECT_EQ(hob, list.At(4));
  EXPECT_EQ(NextGuidHob(&a, &hob), EFI_NOT_FOUND);
  EXPECT_EQ(hob, list.At(4));
  EXPECT_EQ(NextGuidHob(nullptr, &hob), EFI_INVALID_PARAMETER);
  EXPECT_EQ(NextGuidHob(&a, nullptr), EFI_INVALID_PARAMETER);
}

// A GUID HOB of 16 bytes holds half a name; read on past its length, the other half would
// be the end HOB's header, which this name is made to match.
TEST(NextGuidHob, PassesOverAHobTooShortForItsName) {
  const EFI_GUID spilled{0x5A5A0001, 0x1234, 0x5678, {0xFF, 0xFF, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00}};
  HobList list;
  list.Add(EFI_HOB_TYPE_HANDOFF, 56);
  list.Add(EFI_HOB_TYPE_GUID_EXTENSION, 16, &spilled);
  list.Finish();
  void* hob = list.At(0);
  EXPECT_EQ(NextGuidHob(&spilled, &hob), EFI_NOT_FOUND);
  EXPECT_EQ(hob, list.At(0));
}

}  // namespace
