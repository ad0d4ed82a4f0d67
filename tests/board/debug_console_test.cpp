// The board's number writers: decimal without leading zeros on both sides of 32 bits, and hex
// digits across the two 32-bit halves of a value.
#include <gtest/gtest.h>

#include <string>

#include "board/qemu/core/debug_console.h"

namespace {

std::string written;

void Collect(const char* Text, UINTN Count) { written.append(Text, Count); }

struct DecimalCase {
  UINT64 Value;
  const char* Text;
};

TEST(DebugConsole, DecimalHasNoLeadingZerosOnEitherSideOfThirtyTwoBits) {
  const DecimalCase cases[] = {{0, "0"},
                               {7, "7"},
                               {10, "10"},
                               {4294967295ull, "4294967295"},
                               {4294967296ull, "4294967296"},
                               {10000000000000000000ull, "10000000000000000000"},
                               {18446744073709551615ull, "18446744073709551615"}};
  for (const DecimalCase& c : cases) {
    written.clear();
    board::WriteDecimal(Collect, c.Value);
    EXPECT_EQ(written, c.Text) << c.Value;
  }
}

struct HexCase {
  UINT64 Value;
  UINT32 Digits;
  const char* Text;
};

TEST(DebugConsole, HexDigitsComeFromBothHalvesMostSignificantFirst) {
  const HexCase cases[] = {{0xFF, 2, "FF"},
                           {0x1234, 4, "1234"},
                           {0xDEADBEEF, 8, "DEADBEEF"},
                           {0x123456789ull, 9, "123456789"},
                           {0x123456789ull, 12, "000123456789"},
                           {0xABCDEF0123456789ull, 16, "ABCDEF0123456789"},
                           {0xABCDEF0123456789ull, 0, "ABCDEF0123456789"},
                           {0xABCDEF0123456789ull, 4, "6789"}};
  for (const HexCase& c : cases) {
    written.clear();
    board::WriteHex(Collect, c.Value, c.Digits);
    EXPECT_EQ(written, c.Text) << std::hex << c.Value << " in " << std::dec << c.Digits;
  }
}

// A stamp is put whole where its line is put together, on both sides of 32 bits.
TEST(DebugConsole, StampsAreTheCountInDecimal) {
  for (UINT64 v : {0ull, 9ull, 10ull, 18239883ull, 4294967295ull, 4294967296ull, 18446744073709551615ull}) {
    char text[board::kStampChars];
    EXPECT_EQ(std::string(text, board::PutStamp(text, v)), " @" + std::to_string(v));
  }
}

}  // namespace
