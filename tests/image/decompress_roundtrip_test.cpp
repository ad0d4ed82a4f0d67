// Encoder output through the firmware decoder: varied data, both position-count forms.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "image/decompress.h"
#include "tools/fwimage/lib/compress.h"

namespace {

using fwimage::Bytes;
using fwimage::PositionBits;

// Reads both sizes from the stream header, then decodes into a buffer of exactly that size plus a
// guard. When the header is refused, out keeps what it held.
EFI_STATUS Expand(const Bytes& stream, Bytes& out) {
  UINT32 size = 0, scratchSize = 0;
  EFI_STATUS s = GetCompressedInfo(stream.data(), (UINT32)stream.size(), &size, &scratchSize);
  if (EfiError(s)) return s;
  // Thanks to the guard the vector has a byte even for the empty input, so out.back() is valid at
  // size 0.
  out.assign(size + 1, 0xA5);  // one guard byte past the end
  // Being static, the scratch area carries the leftovers of one decode into the next, so each
  // round trip after the first starts on used memory.
  alignas(8) static UINT8 scratch[DECOMPRESS_SCRATCH_SIZE];
  s = ExpandCompressed(stream.data(), (UINT32)stream.size(), out.data(), size, scratch, scratchSize);
  EXPECT_EQ(out.back(), 0xA5) << "wrote past the destination";
  out.pop_back();
  return s;
}

// The fixed seed makes the same bytes on every run, so a failing case can be repeated.
Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = (uint8_t)rng();
  return b;
}

// Appends whole words until n is reached, then cuts, so the last word may be partial. The seed is
// fixed, which makes a shorter text a prefix of a longer one.
Bytes Text(size_t n) {
  static const char* words[] = {"firmware ", "volume ", "section ", "the ", "of ", "PEIM ",
                                "dispatch ", "memory ", "\n", "HOB ", "list ", "image "};
  std::mt19937 rng(7);
  Bytes b;
  while (b.size() < n) {
    const char* w = words[rng() % 12];
    b.insert(b.end(), w, w + strlen(w));
  }
  b.resize(n);
  return b;
}

// A file that cannot be opened gives an empty result, not an error; Corpus relies on this to leave
// the case out.
Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Case {
  const char* name;
  Bytes data;
};

std::vector<Case> Corpus() {
  std::vector<Case> c;
  c.push_back({"empty", {}});
  c.push_back({"one byte", {0x42}});
  c.push_back({"two bytes", {0x42, 0x43}});
  c.push_back({"zeros 100000", Bytes(100000, 0)});
  c.push_back({"random 70000", RandomBytes(70000, 1)});
  c.push_back({"text 300000", Text(300000)});
  Bytes mixed = Text(50000);
  Bytes r = RandomBytes(20000, 2);
  mixed.insert(mixed.end(), r.begin(), r.end());
  mixed.insert(mixed.end(), mixed.begin(), mixed.begin() + 40000);  // far repeats
  c.push_back({"mixed far repeats", mixed});
  // Distances past 256 KiB, whose extra bits outnumber those one window holds after a code.
  Bytes farther = RandomBytes(300000, 3);
  farther.insert(farther.end(), farther.begin(), farther.begin() + 20000);
  c.push_back({"repeats past 256 KiB", farther});
  // Token counts around the encoder's block size and the 16-bit count field.
  for (size_t n : {32767u, 32768u, 32769u, 65535u, 65536u, 65537u, 98304u}) {
    c.push_back({"random block edge", RandomBytes(n, (uint32_t)n)});
  }
  Bytes pe = ReadFile(std::string(PEI_FW_OUT) + "/PeiCore.efi");
  if (!pe.empty()) c.push_back({"PeiCore.efi", pe});
  return c;
}

TEST(DecompressRoundTrip, BothFormsRestoreEveryInput) {
  for (const Case& c : Corpus()) {
    for (PositionBits form : {PositionBits::Five, PositionBits::Four}) {
      Bytes stream = fwimage::Compress(c.data, form);
      Bytes out;
      ASSERT_EQ(Expand(stream, out), EFI_SUCCESS) << c.name << " form " << (int)form;
      ASSERT_EQ(out, c.data) << c.name << " form " << (int)form;
    }
  }
}

TEST(DecompressRoundTrip, RedundantDataShrinks) {
  Bytes text = Text(300000);
  // For 300000 bytes of text the limit is 100000 bytes, header included.
  EXPECT_LT(fwimage::Compress(text, PositionBits::Five).size(), text.size() / 3);
  Bytes zeros(100000, 0);
  EXPECT_LT(fwimage::Compress(zeros, PositionBits::Four).size(), 1000u);
}

}  // namespace
