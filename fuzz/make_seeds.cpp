// Writes the fuzzer's seed streams: encoder output, in both position-count forms, for
// a few kinds of data.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/fwimage/lib/compress.h"

using fwimage::Bytes;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  std::string text;
  // 37 and 101 share no factor, so the numbers (0, 37, 74, 10, ...) repeat only after 101 lines.
  for (int i = 0; i < 200; ++i) text += "section " + std::to_string(i * 37 % 101) + " of volume\n";
  Bytes rnd(3000);
  // A fixed start gives the same bytes on every run; it must not be zero, which the shifts would
  // keep at zero.
  uint32_t x = 2463534242u;
  for (auto& b : rnd) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = (uint8_t)x;
  }
  Bytes runs;
  // Run lengths go 1, 6, 11, 16, 4 and so on, within 1 to 17.
  for (int i = 0; i < 64; ++i) runs.insert(runs.end(), (size_t)(i * 5 % 17 + 1), (uint8_t)(i & 3));
  const Bytes inputs[] = {{}, {'x'}, Bytes(text.begin(), text.end()), rnd, runs, Bytes(2000, 0)};
  int n = 0;
  for (const Bytes& in : inputs) {
    for (auto form : {fwimage::PositionBits::Five, fwimage::PositionBits::Four}) {
      Bytes out = fwimage::Compress(in, form);
      // Input k gives seed 2k in the Five form and 2k + 1 in the Four form.
      std::ofstream f(std::string(argv[1]) + "/seed" + std::to_string(n++), std::ios::binary);
      f.write(reinterpret_cast<const char*>(out.data()), (std::streamsize)out.size());
    }
  }
  return 0;
}
