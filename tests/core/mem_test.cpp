// Byte copy, fill and compare; GUID search; string lengths.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "core/mem.h"

namespace {

struct CopyCase {
  size_t dst, src, len;
};

// Every overlap direction and alignment mix, against a copy through a temporary buffer.
TEST(CopyMem, MatchesCopyThroughTemporaryBuffer) {
  const CopyCase cases[] = {
      {1, 0, 8},   {0, 1, 8},   {4, 0, 37},  {0, 4, 37},  {3, 1, 50},  {1, 3, 50},
      {5, 2, 64},  {2, 5, 64},  {8, 0, 8},   {0, 8, 8},   {9, 0, 100}, {0, 0, 16},
      {40, 0, 33}, {0, 40, 33}, {7, 6, 3},   {2, 2, 0},   {64, 1, 63}, {3, 0, 4},
      // The destination length-1 above the source: the last source byte is the first
      // destination byte, so only a copy from the top down keeps it.
      {4, 0, 5},   {8, 0, 9},   {99, 0, 100}, {0, 99, 100},
  };
  for (const CopyCase& c : cases) {
    std::vector<uint8_t> mem(256), want;
    std::iota(mem.begin(), mem.end(), 1);
    want = mem;
    std::vector<uint8_t> tmp(want.begin() + c.src, want.begin() + c.src + c.len);
    std::copy(tmp.begin(), tmp.end(), want.begin() + c.dst);
    CopyMem(mem.data() + c.dst, mem.data() + c.src, c.len);
    EXPECT_EQ(mem, want) << "dst " << c.dst << " src " << c.src << " len " << c.len;
  }
}

TEST(SetMem, FillsExactlyTheRangeAtEveryAlignment) {
  for (size_t start = 0; start < 4; ++start) {
    for (size_t len : {0u, 1u, 3u, 4u, 5u, 17u}) {
      std::vector<uint8_t> mem(32, 0xEE);
      SetMem(mem.data() + start, len, 0x5A);
      for (size_t i = 0; i < mem.size(); ++i) {
        bool inside = i >= start && i < start + len;
        EXPECT_EQ(mem[i], inside ? 0x5A : 0xEE) << start << "/" << len << " at " << i;
      }
    }
  }
  uint8_t buf[6] = {1, 1, 1, 1, 1, 1};
  ClearBytes(buf + 1, 4);
  FillBytes(buf + 2, 0x77, 1);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 6), (std::vector<uint8_t>{1, 0, 0x77, 0, 0, 1}));
}

TEST(CompareBytes, FirstDifferenceAsSignedBytes) {
  uint8_t a[] = {0x80};
  uint8_t b[] = {0x01};
  EXPECT_LT(CompareBytes(a, b, 1), 0);
  EXPECT_EQ(CompareBytes(a, b, 1), -128 - 1);
  EXPECT_EQ(CompareBytes(b, a, 1), 129);
  EXPECT_EQ(CompareBytes(a, b, 0), 0);
}

TEST(CompareBytes, WordPathFindsTheFirstDifferingByte) {
  alignas(4) uint8_t a[16], b[16];
  for (int i = 0; i < 16; ++i) a[i] = b[i] = (uint8_t)i;
  EXPECT_EQ(CompareBytes(a, b, 16), 0);
  b[9] = 0x20;  // in the third word, second byte; a later byte differs the other way
  b[10] = 0x00;
  EXPECT_EQ(CompareBytes(a, b, 16), 9 - 0x20);
  // Unaligned starts with equal and unequal alignment.
  EXPECT_EQ(CompareBytes(a + 1, b + 1, 15), 9 - 0x20);
  EXPECT_EQ(CompareBytes(a + 1, b + 2, 4), -1);
  EXPECT_EQ(CompareBytes(a, b, 9), 0);
}

// Every length and every position of the first difference, at each start alignment, so the
// dword compare's stopping point and the byte scan after it are both exercised.
TEST(CompareBytes, EveryPositionOfTheFirstDifference) {
  alignas(4) uint8_t a[48], b[48];
  for (size_t start = 0; start < 4; ++start) {
    for (size_t len = 0; len <= 40; ++len) {
      for (size_t diff = 0; diff <= len; ++diff) {
        for (size_t i = 0; i < sizeof a; ++i) a[i] = b[i] = (uint8_t)(i * 7);
        if (diff < len) b[start + diff] = (uint8_t)(a[start + diff] + 3);
        if (diff + 1 < len) b[start + diff + 1] = (uint8_t)(a[start + diff + 1] - 9);  // a later one
        int want = diff < len ? (int)(int8_t)a[start + diff] - (int)(int8_t)b[start + diff] : 0;
        ASSERT_EQ(want, CompareBytes(a + start, b + start, len)) << start << "/" << len << "/" << diff;
      }
    }
  }
}

TEST(Guids, EqualityAndListSearch) {
  const EFI_GUID g1{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  const EFI_GUID g2{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 12}};
  EXPECT_TRUE(GuidEquals(&g1, &g1));
  EXPECT_FALSE(GuidEquals(&g1, &g2));
  // A difference in any byte, the GUIDs at an odd address.
  uint8_t a[17], b[17];
  std::memcpy(a + 1, &g1, 16);
  for (int i = 1; i <= 16; ++i) {
    std::memcpy(b + 1, &g1, 16);
    EXPECT_TRUE(GuidEquals(reinterpret_cast<EFI_GUID*>(a + 1), reinterpret_cast<EFI_GUID*>(b + 1)));
    b[i] ^= 0x40;
    EXPECT_FALSE(GuidEquals(reinterpret_cast<EFI_GUID*>(a + 1), reinterpret_cast<EFI_GUID*>(b + 1))) << i;
  }
  // Unaligned list: a byte in front; the last entry is cut short and must be ignored.
  std::vector<uint8_t> list(1 + 16 * 2 + 15);
  std::memcpy(&list[1], &g2, 16);
  std::memcpy(&list[17], &g1, 16);
  std::memcpy(&list[33], &g2, 15);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(FindGuidInList(&list[1], 32 + 15, &g1)), &list[17]);
  EXPECT_EQ(FindGuidInList(&list[1], 16 + 15, &g1), nullptr);
  std::memcpy(&list[17], &g2, 16);
  EXPECT_EQ(FindGuidInList(&list[1], 47, &g1), nullptr);
}

TEST(Strings, LengthsAndPassThrough) {
  EXPECT_EQ(AsciiLength(""), 0u);
  EXPECT_EQ(AsciiLength("Setup"), 5u);
  EXPECT_EQ(WideLength(u"MemoryTypeInformation"), 21u);
  EXPECT_EQ(WideLength(u""), 0u);
  EXPECT_EQ(PassThrough(0xDEADBEEF), 0xDEADBEEFu);
}

}  // namespace
