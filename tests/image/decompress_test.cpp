// The decoder on hand-built streams: the coding rules, the retry between the two
// position-count forms, and the rejection of every malformed table or size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/decompress.h"
#include "image/decompress_attempt.h"
#include "tools/fwimage/lib/compress.h"
#include "tools/fwimage/lib/compress_bits.h"
#include "tools/fwimage/lib/compress_huffman.h"

namespace {

using fwimage::BitWriter;
using fwimage::Bytes;

// Writes blocks field by field. The extra set is a fixed code (symbols 0-12 four bits,
// 13-18 five bits) unless a test writes its own.
class Stream {
 public:
  // countBits is the width of the count field in the position set, 5 or 4 by form. PositionSingle
  // applies it; a test that writes a position set through SmallLengths passes the width itself.
  explicit Stream(unsigned countBits = 5) : countBits_(countBits) {}
  BitWriter& Bits() { return w_; }

  void Count(unsigned n) { w_.Put(16, n); }
  // A count of zero followed by a value declares a set with one symbol. Its code takes no bits, so
  // nothing is written for it later in the block.
  void SmallSingle(unsigned bits, unsigned value) {
    w_.Put(bits, 0);
    w_.Put(bits, value);
  }
  // Lengths in the 3-bit / 7-and-ones form; a zero count of 0 after the third.
  void SmallLengths(unsigned bits, const std::vector<unsigned>& lengths, bool zeroRun) {
    w_.Put(bits, (unsigned)lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i) {
      unsigned len = lengths[i];
      // Lengths below 7 fit the three bits. From 7 up, the field holds 7, then comes a one for
      // each step above 7 and a closing zero: length 9 is written as 111, 1, 1, 0.
      w_.Put(3, len < 7 ? len : 7);
      for (unsigned k = 7; k < len; ++k) w_.Put(1, 1);
      if (len >= 7) w_.Put(1, 0);
      // The two-bit zero count follows the third length, so a list of one or two lengths gets none
      // even with zeroRun set.
      if (zeroRun && i == 2) w_.Put(2, 0);
    }
  }
  void FixedExtraSet() {
    // Thirteen 4-bit codes and six 5-bit codes fill the code space exactly: 26/32 + 6/32 = 1. The
    // decoder refuses a set that is not complete.
    std::vector<unsigned> l(19, 4);
    for (unsigned i = 13; i < 19; ++i) l[i] = 5;
    SmallLengths(5, l, true);
  }
  void ExtraCode(unsigned sym) {
    if (sym < 13) w_.Put(4, sym);
    else w_.Put(5, 26 + (sym - 13));
  }
  // Character-and-length lengths, one extra-set code each.
  void CharLengths(const std::vector<uint8_t>& lengths) {
    FixedExtraSet();
    w_.Put(9, (unsigned)lengths.size());
    // A length is sent as symbol length + 2, because symbols 1 and 2 are taken by zero runs and 0
    // is a single zero. Length 16 thus becomes 18, the last symbol of the set.
    for (uint8_t len : lengths) ExtraCode(len == 0 ? 0 : len + 2u);
  }
  void CharSingle(unsigned sym) {
    // The extra set comes first in the stream even when the character set has a lone symbol and
    // needs no lengths, so a lone 0 fills its place.
    SmallSingle(5, 0);
    SmallSingle(9, sym);
  }
  void PositionSingle(unsigned p) { SmallSingle(countBits_, p); }

  // Puts the 8-byte header, coded size then uncompressed size, before the bits. The caller picks
  // the uncompressed size freely, and several tests make it differ from what the blocks code for.
  Bytes Finish(uint32_t uncompressed) {
    Bytes coded = w_.Finish();
    Bytes out(8, 0);
    fwimage::PutU32(out, 0, (uint32_t)coded.size());
    fwimage::PutU32(out, 4, uncompressed);
    fwimage::Append(out, coded);
    return out;
  }

 private:
  BitWriter w_;
  unsigned countBits_;
};

// The outcome of a full decode. formUsed is the position count width left in the scratch area,
// which tells which attempt ran last.
struct Decoded {
  EFI_STATUS status;
  std::string text;
  UINT8 formUsed;
};

// Decodes a stream whose header must be good; a failure of the decode itself goes back in status
// for the test to judge. Sixteen guard bytes behind the destination catch overruns, on failed
// decodes too.
Decoded Expand(const Bytes& stream) {
  UINT32 size = 0, scratchSize = 0;
  EXPECT_EQ(GetCompressedInfo(stream.data(), (UINT32)stream.size(), &size, &scratchSize), EFI_SUCCESS);
  std::vector<UINT8> out(size + 16, 0xA5);
  // A vector of UINT32 gives the scratch area its alignment, which ExpandCompressed insists on;
  // the extra element covers a size that is not a multiple of four.
  std::vector<UINT32> scratch(DECOMPRESS_SCRATCH_SIZE / 4 + 1);
  EFI_STATUS s = ExpandCompressed(stream.data(), (UINT32)stream.size(), out.data(), size, scratch.data(),
                                  DECOMPRESS_SCRATCH_SIZE);
  for (size_t i = size; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "wrote past the destination";
  return {s, std::string(out.begin(), out.begin() + size),
          reinterpret_cast<DecompressScratch*>(scratch.data())->PositionCountBits};
}

// A block of literals and matches: symbols with lengths, codes per canonical order.
struct Block {
  std::vector<uint8_t> charLengths = std::vector<uint8_t>(510, 0);
  std::vector<unsigned> posLengths;
};

// Derives the codes anew from the lengths on each call, so the caller must pass the same lengths
// it wrote into the stream, and a symbol whose length is not zero.
void PutCode(BitWriter& w, const std::vector<uint8_t>& lengths, unsigned sym) {
  std::vector<uint16_t> codes = fwimage::CanonicalCodes(lengths);
  w.Put(lengths[sym], codes[sym]);
}

TEST(Decompress, MatchesRepeatTheirOwnOutput) {
  // "abc", then 9 bytes from 3 back, then 5 bytes from 1 back.
  Stream s;
  s.Count(5);
  // The list ends at index 262, the highest symbol used, and trailing symbols need not be sent.
  // The lengths make a complete code: three of 2 bits and two of 3 bits give 3/4 + 2/8 = 1.
  std::vector<uint8_t> cl(263, 0);
  cl['a'] = cl['b'] = cl['c'] = 2;
  // A match of length n is symbol n + 253, so the shortest match, 3 bytes, is 256, right after the
  // literals.
  cl[9 + 253] = cl[5 + 253] = 3;
  s.CharLengths(cl);
  // Position symbols 0 and 2 get one bit each. The position set has no zero count after its third
  // length, hence false.
  s.SmallLengths(5, {1, 0, 1}, false);
  std::vector<uint8_t> pl = {1, 0, 1};
  for (char ch : std::string("abc")) PutCode(s.Bits(), cl, (unsigned)ch);
  PutCode(s.Bits(), cl, 9 + 253);
  PutCode(s.Bits(), pl, 2);
  s.Bits().Put(1, 0);  // distance 2 + 0, three back
  PutCode(s.Bits(), cl, 5 + 253);
  // Position 0 means one byte back and takes no extra bits, so the match repeats the final c.
  PutCode(s.Bits(), pl, 0);
  // The size is the sum of the pieces: 3 literals + 9 + 5 = 17.
  Decoded d = Expand(s.Finish(17));
  EXPECT_EQ(d.status, EFI_SUCCESS);
  EXPECT_EQ(d.text, "abcabcabcabcccccc");
  EXPECT_EQ(d.formUsed, 5);
}

// The extra set's table is only as wide as its longest code, up to 8 bits; codes past
// that width walk a tree. Here character lengths 8 to 10 come through 9- and 10-bit codes.
TEST(Decompress, ExtraSetCodesPastItsTableWalkTheTree) {
  Stream s;
  s.Count(11);
  // Codes 2-12 with lengths 1-10, 10: a complete code. Code 2 is the long zero run, k >= 3
  // the character length k - 2.
  std::vector<uint8_t> extra = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10};
  s.SmallLengths(5, std::vector<unsigned>(extra.begin(), extra.end()), true);
  std::vector<uint8_t> cl(108, 0);
  for (unsigned k = 0; k < 11; ++k) cl['a' + k] = (uint8_t)(k < 10 ? k + 1 : 10);
  s.Bits().Put(9, 108);
  PutCode(s.Bits(), extra, 2);
  s.Bits().Put(9, 97 - 20);  // 97 zero lengths, up to 'a'
  for (unsigned k = 0; k < 11; ++k) PutCode(s.Bits(), extra, cl['a' + k] + 2u);
  s.PositionSingle(0);
  for (char ch : std::string("abcdefghijk")) PutCode(s.Bits(), cl, (unsigned)ch);
  Decoded d = Expand(s.Finish(11));
  EXPECT_EQ(d.status, EFI_SUCCESS);
  EXPECT_EQ(d.text, "abcdefghijk");
}

// Character codes longer than the 12-bit table hang in trees; a block long enough for the
// fast loop meets them between table codes.
TEST(Decompress, LongCharacterCodesInALongBlockWalkTheTree) {
  const std::string cycle = "abcdefghijklmnop";  // lengths 1 to 15, and 'p' 15 again
  std::vector<uint8_t> cl(113, 0);
  for (unsigned k = 0; k < 16; ++k) cl['a' + k] = (uint8_t)(k < 15 ? k + 1 : 15);
  Stream s;
  s.Count(40 * 16);
  s.CharLengths(cl);
  s.PositionSingle(0);
  std::string expected;
  for (int round = 0; round < 40; ++round) {
    for (char ch : cycle) PutCode(s.Bits(), cl, (unsigned)ch);
    expected += cycle;
  }
  Decoded d = Expand(s.Finish((uint32_t)expected.size()));
  EXPECT_EQ(d.status, EFI_SUCCESS);
  EXPECT_EQ(d.text, expected);
}

// One literal and a match of 9 would make 10 bytes, but the header says 6. The decode has to stop
// inside the match and still succeed.
TEST(Decompress, MatchPastTheEndIsCutAtTheSize) {
  Stream s;
  s.Count(2);
  std::vector<uint8_t> cl(263, 0);
  cl['z'] = 1;
  cl[262] = 1;
  s.CharLengths(cl);
  // The lone position 0 puts each match one byte back, so the copy reads bytes that it has just
  // written itself.
  s.PositionSingle(0);
  PutCode(s.Bits(), cl, 'z');
  PutCode(s.Bits(), cl, 262);
  Decoded d = Expand(s.Finish(6));
  EXPECT_EQ(d.status, EFI_SUCCESS);
  EXPECT_EQ(d.text, "zzzzzz");
}

// The first block gives 65536 bytes of A and the second a single B. The last two of the 65539
// bytes come from bits past the end of the stream.
TEST(Decompress, BlockCountZeroMeans65536AndMissingBitsReadAsZero) {
  Stream s;
  s.Count(0);
  s.CharSingle('A');  // every code is 'A' and takes no bits
  s.PositionSingle(0);
  s.Count(1);
  s.CharSingle('B');
  s.PositionSingle(0);
  // The stream ends here: the next block reads all zeros, a 65536-code block of byte 0.
  Decoded d = Expand(s.Finish(65536 + 3));
  ASSERT_EQ(d.status, EFI_SUCCESS);
  EXPECT_EQ(d.text, std::string(65536, 'A') + "B" + std::string(2, '\0'));
}

// With no coded bytes at all, each field reads as zero: a count of 65536 and a lone symbol 0 in
// each set. The ten output bytes are therefore zero.
TEST(Decompress, HeaderOnlyStreamDecodesZeros) {
  Bytes stream(8, 0);
  fwimage::PutU32(stream, 4, 10);
  Decoded d = Expand(stream);
  EXPECT_EQ(d.status, EFI_SUCCESS);
  EXPECT_EQ(d.text, std::string(10, '\0'));
}

TEST(Decompress, TruncatedEncoderOutputStillDecodesWhereTablesHold) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "PEI core " + std::to_string(i) + ", ";
  Bytes stream = fwimage::Compress(Bytes(text.begin(), text.end()));
  // Keeps the 8-byte header and half of the coded bytes.
  Bytes cut(stream.begin(), stream.begin() + 8 + (stream.size() - 8) / 2);
  // The header must state the shortened size, since a coded size that reaches past the source is
  // refused before decoding starts.
  fwimage::PutU32(cut, 0, (uint32_t)(cut.size() - 8));
  Decoded d = Expand(cut);
  ASSERT_EQ(d.status, EFI_SUCCESS);
  // What the first half of the bits codes comes out unchanged.
  EXPECT_EQ(d.text.substr(0, 1000), text.substr(0, 1000));
}

TEST(Decompress, EachFormDecodesOnItsOwnAttempt) {
  std::string text;
  // The step 7919 shares no factor with 1000, so the numbers run through all of 0 to 999 in
  // scattered order and then repeat. One pass takes 3890 characters, which gives the encoder
  // matches that far back.
  for (int i = 0; i < 3000; ++i) text += std::to_string(i * 7919 % 1000) + " ";
  Bytes input(text.begin(), text.end());
  for (auto form : {fwimage::PositionBits::Five, fwimage::PositionBits::Four}) {
    Decoded d = Expand(fwimage::Compress(input, form));
    EXPECT_EQ(d.status, EFI_SUCCESS);
    EXPECT_EQ(d.text, text);
    // The enumerators have the count widths as their values, so the form can be compared with the
    // width kept in the scratch area.
    EXPECT_EQ(d.formUsed, (UINT8)form) << "the attempt that succeeded";
  }
}

// Size zero is settled before the coded size is checked: the 0xFFFFFFFF in this header would
// otherwise have the stream refused.
TEST(Decompress, SizeZeroSucceedsWithoutTouchingTheDestination) {
  Bytes stream = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};  // a compressed size larger than the source
  std::vector<UINT32> scratch(DECOMPRESS_SCRATCH_SIZE / 4);
  UINT8 dest = 0x5A;
  EXPECT_EQ(ExpandCompressed(stream.data(), 8, &dest, 0, scratch.data(), DECOMPRESS_SCRATCH_SIZE), EFI_SUCCESS);
  EXPECT_EQ(dest, 0x5A);
}

// Malformed streams. Each defect sits before the position set or at the first code, so
// both forms read it alike and both attempts fail.
struct BadCase {
  const char* name;
  void (*build)(Stream&);
};

const BadCase kBadStreams[] = {
    {"extra-set count above 19", [](Stream& s) { s.SmallLengths(5, std::vector<unsigned>(20, 0), true); }},
    {"extra-set lone value outside the set", [](Stream& s) { s.SmallSingle(5, 19); }},
    {"extra-set length above 16",
     [](Stream& s) { s.SmallLengths(5, {1, 17}, true); }},
    {"extra-set lengths that are no prefix code", [](Stream& s) { s.SmallLengths(5, {1, 2}, true); }},
    {"character count above 510",
     [](Stream& s) {
       // A good extra set has to come first, so that the decoder gets as far as the character
       // count.
       s.FixedExtraSet();
       // 511 still fits the 9-bit field and is the one value above the 510 symbols of the set.
       s.Bits().Put(9, 511);
     }},
    {"character lone value outside the set", [](Stream& s) { s.CharSingle(510); }},
    {"zero run past the character set",
     [](Stream& s) {
       s.FixedExtraSet();
       s.Bits().Put(9, 500);
       // Symbol 2 is the long zero run: a 9-bit value follows, and the run is that value plus 20.
       s.ExtraCode(2);
       s.Bits().Put(9, 491);  // 511 zeros
     }},
    {"character lengths oversubscribed to twice 65536",
     [](Stream& s) { s.CharLengths({1, 1, 1, 1}); }},
    {"character lengths short of a full code", [](Stream& s) { s.CharLengths({1, 2}); }},
    {"first code a match: distance before the output start",
     [](Stream& s) {
       // Symbol 300 is a match of 300 - 253 = 47 bytes. Position 0 asks for the byte before the
       // current one, and at the start of the output there is none.
       s.CharSingle(300);
       s.PositionSingle(0);
     }},
};

TEST(Decompress, MalformedStreamsAreRejectedInBothForms) {
  for (const BadCase& c : kBadStreams) {
    Stream s;
    s.Count(4);
    c.build(s);
    // Written with the 5-bit width, this is ten zero bits. The 4-bit form reads eight of them as
    // the same lone position 0, so the defect under test is the same in both.
    s.PositionSingle(0);
    Decoded d = Expand(s.Finish(64));
    EXPECT_EQ(d.status, EFI_INVALID_PARAMETER) << c.name;
  }
}

// A match three bytes back after a single literal. Running one attempt directly, without the
// retry, leaves the output position where that attempt stopped.
TEST(Decompress, DistanceOneBeyondTheWrittenBytesIsRejected) {
  Stream s;
  s.Count(2);
  std::vector<uint8_t> cl(259, 0);
  cl['q'] = 1;
  // Symbol 258 is a match of 5 bytes, and with the literal it forms a complete code of two 1-bit
  // codes.
  cl[258] = 1;
  s.CharLengths(cl);
  s.SmallLengths(5, {0, 0, 1, 1}, false);  // codes 2 and 3: distances 3-4 and 5-8 back
  PutCode(s.Bits(), cl, 'q');
  PutCode(s.Bits(), cl, 258);
  PutCode(s.Bits(), {0, 0, 1, 1}, 2);
  s.Bits().Put(1, 0);  // three back from position 1
  Bytes stream = s.Finish(32);
  std::vector<UINT32> scratch(DECOMPRESS_SCRATCH_SIZE / 4);
  std::vector<UINT8> out(32);
  auto* sc = reinterpret_cast<DecompressScratch*>(scratch.data());
  // An attempt takes the bits without the header, hence the 8 bytes skipped and taken off the
  // size. It returns nonzero on failure, and the last argument is the position count width.
  EXPECT_NE(RunDecodeAttempt(sc, stream.data() + 8, (UINT32)stream.size() - 8, out.data(), 32, 5), 0);
  EXPECT_EQ(sc->OutputPosition, 1u) << "stopped at the match";
}

// Position-set defects read differently in the 4-bit form, so one attempt shows them.
TEST(Decompress, PositionSetDefectsEndTheAttempt) {
  struct {
    const char* name;
    void (*build)(Stream&);
  } cases[] = {
      {"lone value 31", [](Stream& s) { s.SmallSingle(5, 31); }},
      {"length above 16", [](Stream& s) { s.SmallLengths(5, {1, 7 + 10}, false); }},
      {"incomplete code", [](Stream& s) { s.SmallLengths(5, {1, 0, 2}, false); }},
  };
  for (const auto& c : cases) {
    Stream s;
    s.Count(1);
    s.CharSingle('x');
    c.build(s);
    Bytes stream = s.Finish(4);
    std::vector<UINT32> scratch(DECOMPRESS_SCRATCH_SIZE / 4);
    std::vector<UINT8> out(4);
    auto* sc = reinterpret_cast<DecompressScratch*>(scratch.data());
    EXPECT_NE(RunDecodeAttempt(sc, stream.data() + 8, (UINT32)stream.size() - 8, out.data(), 4, 5), 0) << c.name;
    // The tables are checked before any code is decoded, so not even the x literal has been
    // written.
    EXPECT_EQ(sc->OutputPosition, 0u) << c.name;
  }
}

// Starts from one good call and then changes one argument at a time, so each refusal has a single
// cause.
TEST(Decompress, SizeChecks) {
  Bytes good = fwimage::Compress(Bytes(100, 'x'));
  // The extra element keeps the area large enough when its start is moved by one byte below, which
  // leaves the alignment as the only defect.
  std::vector<UINT32> scratch(DECOMPRESS_SCRATCH_SIZE / 4 + 1);
  std::vector<UINT8> out(100);
  UINT32 n = (UINT32)good.size();
  EXPECT_EQ(ExpandCompressed(good.data(), n, out.data(), 100, scratch.data(), DECOMPRESS_SCRATCH_SIZE), EFI_SUCCESS);
  EXPECT_EQ(ExpandCompressed(good.data(), n, out.data(), 100, scratch.data(), DECOMPRESS_SCRATCH_SIZE - 1),
            EFI_INVALID_PARAMETER);
  // Seven bytes cannot hold the 8-byte header.
  EXPECT_EQ(ExpandCompressed(good.data(), 7, out.data(), 100, scratch.data(), DECOMPRESS_SCRATCH_SIZE),
            EFI_INVALID_PARAMETER);
  // The header now asks for one coded byte more than the source has.
  EXPECT_EQ(ExpandCompressed(good.data(), n - 1, out.data(), 100, scratch.data(), DECOMPRESS_SCRATCH_SIZE),
            EFI_INVALID_PARAMETER);
  // The destination size must equal the size in the header, and 99 is not 100.
  EXPECT_EQ(ExpandCompressed(good.data(), n, out.data(), 99, scratch.data(), DECOMPRESS_SCRATCH_SIZE),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(ExpandCompressed(good.data(), n, out.data(), 100, (UINT8*)scratch.data() + 1, DECOMPRESS_SCRATCH_SIZE),
            EFI_INVALID_PARAMETER);
  // A compressed size whose sum with the header wraps to less than the source size.
  Bytes wrap = good;
  // 0xFFFFFFFC + 8 is 4 in 32 bits, so a check that adds before comparing would find the stream
  // short enough.
  fwimage::PutU32(wrap, 0, 0xFFFFFFFCu);
  EXPECT_EQ(ExpandCompressed(wrap.data(), n, out.data(), 100, scratch.data(), DECOMPRESS_SCRATCH_SIZE),
            EFI_INVALID_PARAMETER);
}

TEST(Decompress, InfoAndRoutines) {
  Bytes stream = fwimage::Compress(Bytes(5000, 'k'));
  UINT32 size = 0, scratchSize = 0;
  // The 8 header bytes are enough here, because the sizes are read without looking at the coded
  // data.
  EXPECT_EQ(GetCompressedInfo(stream.data(), 8, &size, &scratchSize), EFI_SUCCESS);
  EXPECT_EQ(size, 5000u);
  EXPECT_EQ(scratchSize, DECOMPRESS_SCRATCH_SIZE);
  scratchSize = 0;
  EXPECT_EQ(GetCompressedInfo(stream.data(), 7, &size, &scratchSize), EFI_INVALID_PARAMETER);
  EXPECT_EQ(scratchSize, DECOMPRESS_SCRATCH_SIZE) << "set even when the call fails";

  DECOMPRESS_GET_INFO info = nullptr;
  DECOMPRESS_EXPAND expand = nullptr;
  EXPECT_TRUE(GetDecompressRoutines(1, &info, &expand));
  EXPECT_EQ(info, &GetCompressedInfo);
  EXPECT_EQ(expand, &ExpandCompressed);
  // Types other than 1 must leave the caller's pointers as they were; the nulls set before each
  // call show it.
  for (UINT8 type : {0, 2, 0xFF}) {
    info = nullptr;
    expand = nullptr;
    EXPECT_FALSE(GetDecompressRoutines(type, &info, &expand));
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(expand, nullptr);
  }
}

}  // namespace
