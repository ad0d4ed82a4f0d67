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

constexpr bool kWide = sizeof(void*) == 8;

// One input in each compressed form; libdeflate stays empty when that library is not built in.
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
  std::function<size_t(const Coded&, uint8_t*, size_t)> decode;
};

// The order matters to RunSpeed, which takes entry 0 as the baseline and the last entry for the
// libdeflate ratio. The closures keep a reference to scratch, so it must outlive the returned
// list.
std::vector<Decoder> Decoders(std::vector<uint32_t>& scratch) {
  std::vector<Decoder> d;
  auto ours = [&scratch](DECOMPRESS_EXPAND expand) {
    return [&scratch, expand](const Coded& c, uint8_t* out, size_t size) -> size_t {
      EFI_STATUS s = expand(c.ours4.data(), static_cast<UINT32>(c.ours4.size()), out, static_cast<UINT32>(size),
                            scratch.data(), DECOMPRESS_SCRATCH_SIZE + 16);
      // The decoder returns a status, not a count, so success stands for the full size and failure
      // for 0, which the exactness check then rejects.
      return s == EFI_SUCCESS ? size : 0;
    };
  };
  d.push_back({"ours -O2", ours(ExpandCompressed)});
  // Without the shared object this column is left out, which moves zlib from index 2 to 1.
  if (DECOMPRESS_EXPAND fw = bench::FirmwareFlagsExpand()) d.push_back({"ours fw flags", ours(fw)});
  d.push_back({"zlib", [](const Coded& c, uint8_t* out, size_t size) { return bench::ZlibInflate(c.zlib, out, size); }});
#if defined(BENCH_HAVE_LIBDEFLATE)
  d.push_back({"libdeflate",
               [](const Coded& c, uint8_t* out, size_t size) { return bench::LibdeflateInflate(c.libdeflate, out, size); }});
#endif
  return d;
}

void PrintSpeedHeader(const std::vector<Decoder>& decoders) {
  std::printf("\n%s decoders: MB/s of output, median of 15 interleaved rounds (+-%% half the interquartile range);\n"
              "ours on the 4-bit form that type-1 sections hold, so each call includes the failed 5-bit attempt\n",
              kWide ? "64-bit" : "32-bit (-m32)");
  std::printf("%-24s %9s", "input", "bytes");
  for (const Decoder& d : decoders) std::printf(" %17s", d.name);
  std::printf("  ours/zlib%s\n", kWide ? "  ours/libdeflate" : "");
}

// Checks each decoder's output once, then times them all on the same buffer and prints one row. A
// mismatch is flagged at the end of the row but does not stop the timing.
void RunSpeed(const BenchInput& in, const Coded& coded, const std::vector<Decoder>& decoders) {
  size_t size = in.data.size();
  Bytes out(size + 64);
  std::vector<Contender> contenders;
  bool exact = true;
  for (const Decoder& d : decoders) {
    // Clearing the buffer keeps the previous decoder's correct output from passing for this one's.
    std::fill(out.begin(), out.end(), 0);
    exact = exact && d.decode(coded, out.data(), size) == size && std::equal(in.data.begin(), in.data.end(), out.begin());
    // The closure refers to the caller's decoder and to the local buffer, both of which live until
    // the timing below has returned.
    contenders.push_back({d.name, [&d, &coded, &out, size] { d.decode(coded, out.data(), size); }});
  }
  std::vector<Timing> t = TimeInterleaved(contenders);
  std::printf("%-24s %9zu", in.name.c_str(), size);
  for (const Timing& x : t) std::printf(" %8.1f +-%4.1f%%  ", size / x.seconds / 1e6, x.spread * 100);
  // Searched by name because the optional firmware column shifts the index; Decoders always adds
  // zlib, so the loop ends.
  size_t zlib = 0;
  while (std::string(decoders[zlib].name) != "zlib") ++zlib;
  // Time ratios, so above 1 means ours is faster: 6 ms for zlib against 3 ms for ours prints 2.00.
  std::printf("  %5.2f", t[zlib].seconds / t[0].seconds);
  if (kWide) std::printf("  %10.2f", t.back().seconds / t[0].seconds);
  std::printf("%s%s\n", in.firmwareLike ? "" : "  (contrast)", exact ? "" : "  MISMATCH");
}

// The last column is the 4-bit stream's size relative to zlib's: 1030 bytes against 1000 prints
// +3.0%. Both vectors must run in the same order.
void PrintSizes(const std::vector<BenchInput>& inputs, const std::vector<Coded>& coded) {
  std::printf("\nStream sizes in bytes (ours: the 8-byte header included; 5-bit and 4-bit position-count forms)\n");
  std::printf("%-24s %9s %10s %10s %10s %14s  %s\n", "input", "bytes", "ours 5-bit", "ours 4-bit", "zlib -9",
              "libdeflate -12", "4-bit / zlib -9");
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Coded& c = coded[i];
    std::printf("%-24s %9zu %10zu %10zu %10zu %14zu  %+.1f%%\n", inputs[i].name.c_str(), inputs[i].data.size(),
                c.ours.size(), c.ours4.size(), c.zlib.size(), c.libdeflate.size(),
                (static_cast<double>(c.ours4.size()) / c.zlib.size() - 1) * 100);
  }
}

}  // namespace

int main() {
  std::vector<BenchInput> inputs = BenchCorpus();
  std::vector<Coded> coded;
  // Encoding is done up front, outside the timed calls, and coded[i] belongs to inputs[i].
  for (const BenchInput& in : inputs) coded.push_back(Encode(in.data));
  // The 4 extra words are the 16 bytes that the decoders add to the scratch size they pass.
  std::vector<uint32_t> scratch(DECOMPRESS_SCRATCH_SIZE / 4 + 4);
  std::vector<Decoder> decoders = Decoders(scratch);
  PrintSpeedHeader(decoders);
  for (size_t i = 0; i < inputs.size(); ++i) RunSpeed(inputs[i], coded[i], decoders);
  if (kWide) PrintSizes(inputs, coded);
  return 0;
}
