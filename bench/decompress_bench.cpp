// `make bench`: the decoder against zlib's inflate and, in the 64-bit build, libdeflate,
// timed interleaved on the inputs of bench_corpus.h; then the stream sizes of the encoder
// in both position-count forms beside zlib -9 and libdeflate -12.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/bench_codecs.h"
#include "bench/bench_corpus.h"
#include "bench/bench_timing.h"
#include "image/decompress.h"
#include "tools/fwimage/lib/compress.h"

namespace {

using fwimage::Bytes;

// Pointer width tells the two builds apart. It picks the header's wording and lets only the 64-bit
// build print the size table.
constexpr bool kWide = sizeof(void*) == 8;

// One input in each compressed form: ours has 5-bit position counts and ours4 has 4-bit ones.
// Without the library, libdeflate stays empty and its size prints as 0.
struct Coded {
  Bytes ours, ours4, zlib, libdeflate;
};

Coded Encode(const Bytes& data) {
  Coded c;
  c.ours = fwimage::Compress(data);
  c.ours4 = fwimage::Compress(data, fwimage::PositionBits::Four);
  c.zlib = bench::ZlibCompress9(data);
#if defined(BENCH_HAVE_LIBDEFLATE)
  c.libdeflate = bench::LibdeflateCompress12(data);
#endif
  return c;
}

// A decoder run: decodes into out and says whether the output is the input.
struct Decoder {
  const char* name;
  // Returns a byte count only; comparing the contents is left to the callers, which do it once
  // before timing.
  std::function<size_t(const Coded&, uint8_t*, size_t)> decode;
};

// The returned decoders keep a reference to scratch, so it must outlive them, and they share it,
// so they must not run at the same time. The first entry is the one the printed ratios are based
// on.
std::vector<Decoder> Decoders(std::vector<uint32_t>& scratch) {
  std::vector<Decoder> d;
  // Makes a decoder from an expand function and a pointer to the Coded member it reads, so that
  // one body serves both forms and both builds of our decoder.
  auto ours = [&scratch](DECOMPRESS_EXPAND expand, Bytes Coded::*form) {
    return [&scratch, expand, form](const Coded& c, uint8_t* out, size_t size) -> size_t {
      const Bytes& in = c.*form;
      // The 16 bytes on top are the four spare words that main allocates.
      EFI_STATUS s = expand(in.data(), static_cast<UINT32>(in.size()), out, static_cast<UINT32>(size), scratch.data(),
                            DECOMPRESS_SCRATCH_SIZE + 16);
      // The expand function reports a status and no length, so success stands for the full size
      // and failure for 0, which no nonempty input matches.
      return s == EFI_SUCCESS ? size : 0;
    };
  };
  d.push_back({"ours -O2", ours(ExpandCompressed, &Coded::ours4)});
  d.push_back({"ours 5-bit", ours(ExpandCompressed, &Coded::ours)});
  // Without the shared object this column is missing and later ones move up, which is why the
  // ratios look decoders up by name.
  if (DECOMPRESS_EXPAND fw = bench::FirmwareFlagsExpand()) d.push_back({"ours fw flags", ours(fw, &Coded::ours4)});
  d.push_back({"zlib", [](const Coded& c, uint8_t* out, size_t size) { return bench::ZlibInflate(c.zlib, out, size); }});
#if defined(BENCH_HAVE_LIBDEFLATE)
  d.push_back({"libdeflate",
               [](const Coded& c, uint8_t* out, size_t size) { return bench::LibdeflateInflate(c.libdeflate, out, size); }});
#endif
  return d;
}

// Returns the number of decoders when the name is absent, so callers test for that before
// indexing. Going through std::string compares the text, where == on two char pointers would
// compare addresses.
size_t Find(const std::vector<Decoder>& decoders, const char* name) {
  for (size_t i = 0; i < decoders.size(); ++i) {
    if (std::string(decoders[i].name) == name) return i;
  }
  return decoders.size();
}

// Which run loop each column's decoder decodes with.
constexpr const char* kWideLoops = "ours: the 64-bit loop (decompress_fast.cpp), with BMI2 where the processor has it\n";
constexpr const char* kNarrowLoops =
    "ours -O2 and 5-bit: the host's held loop (DECOMPRESS_HELD_LOOP); ours fw flags: the hand-written loop that\n"
    "the firmware runs (decompress_run32.cpp), under the firmware's compiler flags\n";

void PrintSpeedHeader(const std::vector<Decoder>& decoders) {
  std::printf("\n%s decoders: MB/s of output, median of 15 interleaved rounds (+-%% half the interquartile range)\n"
              "and the fastest round; ours on the 4-bit form that type-1 sections hold, \"ours 5-bit\" on the 5-bit form;\n"
              "the ratios compare medians (ours 4-bit -O2 against the others)\n%s",
              kWide ? "64-bit" : "32-bit (-m32)", kWide ? kWideLoops : kNarrowLoops);
  std::printf("%-24s %9s", "input", "bytes");
  for (const Decoder& d : decoders) std::printf(" %24s", d.name);
  // The row printer uses the same test, so heading and figures gain the libdeflate column
  // together.
  std::printf("  ours/zlib%s\n", Find(decoders, "libdeflate") < decoders.size() ? "  ours/libdeflate" : "");
}

// Checks each decoder once, then times them all and prints one row. The timed calls hold
// references to the decoders, the streams and the output buffer, so these must live until
// TimeInterleaved returns.
void RunSpeed(const BenchInput& in, const Coded& coded, const std::vector<Decoder>& decoders) {
  size_t size = in.data.size();
  Bytes out(size + 64);
  std::vector<Contender> contenders;
  bool exact = true;
  for (const Decoder& d : decoders) {
    // Cleared each time so that a decoder cannot pass on the bytes the previous one left behind.
    std::fill(out.begin(), out.end(), 0);
    // After the first mismatch the remaining decoders are no longer checked, as the row is already
    // marked, but they are still timed.
    exact = exact && d.decode(coded, out.data(), size) == size && std::equal(in.data.begin(), in.data.end(), out.begin());
    contenders.push_back({d.name, [&d, &coded, &out, size] { d.decode(coded, out.data(), size); }});
  }
  std::vector<Timing> t = TimeInterleaved(contenders);
  std::printf("%-24s %9zu", in.name.c_str(), size);
  for (const Timing& x : t) {
    // MB means 10^6 bytes: 1,048,576 bytes in 0.002 s print as 524.3.
    std::printf(" %7.1f +-%4.1f%% best %6.1f", size / x.seconds / 1e6, x.spread * 100, size / x.fastest / 1e6);
  }
  // The other decoder's time is divided by ours, so above 1 means ours is faster: 0.006 s against
  // 0.002 s prints 3.00.
  std::printf("  %9.2f", t[Find(decoders, "zlib")].seconds / t[0].seconds);
  size_t deflate = Find(decoders, "libdeflate");
  if (deflate < decoders.size()) std::printf("  %15.2f", t[deflate].seconds / t[0].seconds);
  std::printf("%s%s\n", in.firmwareLike ? "" : "  (contrast)", exact ? "" : "  MISMATCH");
}

// What one call costs when there is little to decode: the first 16 B to 2 KiB of a
// firmware image, in ns per call.
void RunPerCall(const BenchInput& image, const std::vector<Decoder>& decoders) {
  std::printf("\nPer-call cost: ns per call (median, fastest round), outputs cut from the start of %s\n",
              image.name.c_str());
  std::printf("%-24s %9s", "output", "bytes");
  for (const Decoder& d : decoders) std::printf(" %24s", d.name);
  std::printf("  ours/zlib\n");
  for (size_t size : {16u, 512u, 1024u, 2048u}) {
    if (image.data.size() < size) continue;
    Bytes cut(image.data.begin(), image.data.begin() + size);
    // Each prefix is encoded afresh, because a decoder needs a complete stream that ends at the
    // cut.
    Coded coded = Encode(cut);
    Bytes out(size + 64);
    std::vector<Contender> contenders;
    bool exact = true;
    for (const Decoder& d : decoders) {
      exact = exact && d.decode(coded, out.data(), size) == size && std::equal(cut.begin(), cut.end(), out.begin());
      contenders.push_back({d.name, [&d, &coded, &out, size] { d.decode(coded, out.data(), size); }});
    }
    std::vector<Timing> t = TimeInterleaved(contenders);
    std::printf("%-24s %9zu", "prefix", size);
    for (const Timing& x : t) std::printf(" %9.0f ns  best %6.0f ns", x.seconds * 1e9, x.fastest * 1e9);
    std::printf("  %9.2f%s\n", t[Find(decoders, "zlib")].seconds / t[0].seconds, exact ? "" : "  MISMATCH");
  }
}

// The two lists run in parallel, with coded[i] holding the streams of inputs[i].
void PrintSizes(const std::vector<BenchInput>& inputs, const std::vector<Coded>& coded) {
  std::printf("\nStream sizes in bytes (ours: the 8-byte header included; 5-bit and 4-bit position-count forms)\n");
  std::printf("%-24s %9s %10s %10s %10s %14s  %s\n", "input", "bytes", "ours 5-bit", "ours 4-bit", "zlib -9",
              "libdeflate -12", "4-bit / zlib -9");
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Coded& c = coded[i];
    // The last column is the size difference from zlib: 1,050 bytes against 1,000 print +5.0%, and
    // a negative figure means ours is smaller.
    std::printf("%-24s %9zu %10zu %10zu %10zu %14zu  %+.1f%%\n", inputs[i].name.c_str(), inputs[i].data.size(),
                c.ours.size(), c.ours4.size(), c.zlib.size(), c.libdeflate.size(),
                (static_cast<double>(c.ours4.size()) / c.zlib.size() - 1) * 100);
  }
}

}  // namespace

int main() {
  std::vector<BenchInput> inputs = BenchCorpus();
  std::vector<Coded> coded;
  // Everything is encoded before the first measurement, in input order, because the speed and size
  // tables pair both lists by index.
  for (const BenchInput& in : inputs) coded.push_back(Encode(in.data));
  std::vector<uint32_t> scratch(DECOMPRESS_SCRATCH_SIZE / 4 + 4);
  std::vector<Decoder> decoders = Decoders(scratch);
  PrintSpeedHeader(decoders);
  for (size_t i = 0; i < inputs.size(); ++i) RunSpeed(inputs[i], coded[i], decoders);
  for (const BenchInput& in : inputs) {
    // 2048 is the largest prefix RunPerCall cuts, so the chosen image fills all of its rows. Only
    // the first such input is used.
    if (in.firmwareLike && in.data.size() >= 2048) {
      RunPerCall(in, decoders);
      break;
    }
  }
  if (kWide) PrintSizes(inputs, coded);
  return 0;
}
