/*
 * Checks the 64-bit shift helpers against a table that pairs each value and count with both
 * expected results, including counts next to 32, where bits cross between the halves.
 */
#include <gtest/gtest.h>

#include "core/shift64.h"

namespace {

struct ShiftCase {
  uint64_t value;
  uint8_t count;
  uint64_t right, left;
};

TEST(Shift64, MatchesNativeShiftsAcrossTheHalves) {
  // Counts 64 and 200 expect 0 as a literal, since a native shift that far is undefined.
  const ShiftCase cases[] = {
      {0x0000012300000000ull, 40, 1, 0},
      {0x0000012300000000ull, 64, 0, 0},
      {0x0000012300000000ull, 200, 0, 0},
      {0x89ABCDEF01234567ull, 0, 0x89ABCDEF01234567ull, 0x89ABCDEF01234567ull},
      {0x89ABCDEF01234567ull, 4, 0x089ABCDEF0123456ull, 0x9ABCDEF012345670ull},
      {0x89ABCDEF01234567ull, 31, 0x89ABCDEF01234567ull >> 31, 0x89ABCDEF01234567ull << 31},
      {0x89ABCDEF01234567ull, 32, 0x89ABCDEFull, 0x0123456700000000ull},
      {0x89ABCDEF01234567ull, 33, 0x89ABCDEFull >> 1, 0x02468ACE00000000ull},
      {0x89ABCDEF01234567ull, 63, 1, 0x8000000000000000ull},
  };
  for (const ShiftCase& c : cases) {
    EXPECT_EQ(ShiftRight64(c.value, c.count), c.right) << (int)c.count;
    EXPECT_EQ(ShiftLeft64(c.value, c.count), c.left) << (int)c.count;
  }
}

}  // namespace
