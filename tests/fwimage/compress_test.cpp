// The encoder's parts: length-limited Huffman codes, canonical codes, the bit writer, and
// the window of each position-count form.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "image/decompress.h"
#include "tools/fwimage/lib/compress.h"
#include "tools/fwimage/lib/compress_bits.h"
#include "tools/fwimage/lib/compress_huffman.h"

namespace {

using fwimage::Bytes;

// Adds up the share of the code space each length takes, in units of 1/65536: length 1 adds 32768,
// length 16 adds 1. A complete prefix code gives exactly 65536. Length 0 marks an unused symbol,
// and lengths above 16 would make the shift count negative.
uint64_t KraftSum(const std::vector<uint8_t>& lengths) {
  uint64_t sum = 0;
  for (uint8_t len : lengths) {
    if (len != 0) sum += uint64_t{1} << (16 - len);
  }
  return sum;
}

TEST(CompressHuffman, LengthsFormAFullCodeWithinSixteenBits) {
  // Fibonacci frequencies would give a 30-deep tree without the limit.
  std::vector<uint32_t> fib(31);
  fib[0] = fib[1] = 1;
  for (size_t i = 2; i < fib.size(); ++i) fib[i] = fib[i - 1] + fib[i - 2];
  // Two used symbols out of 510 must get 1 bit each to fill the code.
  std::vector<uint32_t> sparse(510, 0);
  sparse[3] = 1;
  sparse[400] = 1000;
  // 510 equal weights cannot share one length: 2 codes of 8 bits and 508 of 9 bits fill the space.
  std::vector<uint32_t> flat(510, 5);
  for (const auto& freq : {fib, sparse, flat}) {
    std::vector<uint8_t> len = fwimage::HuffmanLengths(freq, 16);
    EXPECT_EQ(KraftSum(len), 65536u);
    for (size_t s = 0; s < freq.size(); ++s) {
      EXPECT_LE(len[s], 16);
      EXPECT_EQ(len[s] == 0, freq[s] == 0) << "symbol " << s;
    }
  }
}

TEST(CompressHuffman, FrequentSymbolsNeverGetLongerCodes) {
  std::mt19937 rng(3);
  std::vector<uint32_t> freq(200);
  // Adding 1 keeps out zero frequencies, whose length 0 would break the comparison below.
  for (auto& f : freq) f = rng() % 5000 + 1;
  std::vector<uint8_t> len = fwimage::HuffmanLengths(freq, 16);
  for (size_t a = 0; a < freq.size(); ++a) {
    for (size_t b = 0; b < freq.size(); ++b) {
      if (freq[a] > freq[b]) EXPECT_LE(len[a], len[b]);
    }
  }
}

TEST(CompressHuffman, CanonicalCodesRiseByLengthThenSymbol) {
  std::vector<uint8_t> len = {3, 3, 3, 3, 3, 2, 4, 4};
  std::vector<uint16_t> code = fwimage::CanonicalCodes(len);
  // The single 2-bit code is 0. The 3-bit codes start at (0 + 1) * 2 = 2 and run to 6, and the
  // 4-bit ones start at (6 + 1) * 2 = 14.
  EXPECT_EQ(code, (std::vector<uint16_t>{2, 3, 4, 5, 6, 0, 14, 15}));
}

TEST(CompressBits, MostSignificantBitFirstWithZeroPadding) {
  fwimage::BitWriter w;
  w.Put(3, 0b101);
  w.Put(7, 0b1111111);
  w.Put(32, 0x80000001u);
  w.Put(0, 1);
  // 3 + 7 + 32 = 42 bits fill six bytes with 6 zero bits at the end. The zero-width Put adds
  // nothing.
  EXPECT_EQ(w.Finish(), (Bytes{0xBF, 0xE0, 0x00, 0x00, 0x00, 0x40}));
}

// Sizes the output and scratch buffers from the stream's own header before expanding. It uses
// EXPECT because ASSERT cannot be used in a function that returns a value.
Bytes Expand(const Bytes& stream) {
  UINT32 size = 0, scratchSize = 0;
  EXPECT_EQ(GetCompressedInfo(stream.data(), (UINT32)stream.size(), &size, &scratchSize), EFI_SUCCESS);
  Bytes out(size);
  std::vector<UINT32> scratch(scratchSize / 4);
  EXPECT_EQ(ExpandCompressed(stream.data(), (UINT32)stream.size(), out.data(), size, scratch.data(), scratchSize),
            EFI_SUCCESS);
  return out;
}

TEST(Compress, EachFormKeepsToItsWindow) {
  // Repeats 8192 bytes back fit both windows; 20000 back only the 5-bit one.
  std::mt19937 rng(9);
  for (size_t back : {8192u, 20000u}) {
    Bytes part(back);
    // Random bytes hardly compress, so any real saving has to come from matching the second copy
    // with the first.
    for (auto& b : part) b = (uint8_t)rng();
    Bytes input = part;
    fwimage::Append(input, part);
    Bytes five = fwimage::Compress(input, fwimage::PositionBits::Five);
    Bytes four = fwimage::Compress(input, fwimage::PositionBits::Four);
    EXPECT_EQ(Expand(five), input);
    EXPECT_EQ(Expand(four), input);
    EXPECT_LT(five.size(), back + back / 8) << back;
    if (back <= 8192) {
      EXPECT_LT(four.size(), back + back / 8) << back;
    } else {
      EXPECT_GT(four.size(), 2 * back) << "no match reaches past 8192 bytes";
    }
  }
}

TEST(Compress, HeaderHoldsBothSizes) {
  Bytes input(1000, 'a');
  Bytes out = fwimage::Compress(input);
  ASSERT_GE(out.size(), 8u);
  // Little-endian. The top byte is widened first because shifting it by 24 as an int could reach
  // the sign bit.
  uint32_t coded = out[0] | out[1] << 8 | out[2] << 16 | (uint32_t)out[3] << 24;
  uint32_t size = out[4] | out[5] << 8 | out[6] << 16 | (uint32_t)out[7] << 24;
  EXPECT_EQ(coded, out.size() - 8);
  EXPECT_EQ(size, 1000u);
}

}  // namespace
