// Decoder throughput against zlib's inflate (raw deflate at level 9, so neither side
// checks a checksum) and against memcpy, on the project's firmware images, its own
// sources as text, and a generated binary with little redundancy.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "image/decompress.h"
#include "tools/fwimage/lib/compress.h"

namespace {

using fwimage::Bytes;
namespace fs = std::filesystem;

struct Input {
  std::string name;
  Bytes data;
};

Bytes ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The repository's sources and documents in name order, read at run time.
Bytes SourceText() {
  std::vector<fs::path> files;
  for (const char* dir : {"core", "image", "platform", "include", "tools", "tests", "board", "cmake", "bench", "fuzz"}) {
    fs::path d = fs::path(PEI_ROOT) / dir;
    if (!fs::exists(d)) continue;
    for (const auto& e : fs::recursive_directory_iterator(d)) {
      std::string ext = e.path().extension().string();
      if (e.is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".txt" || ext == ".md")) {
        files.push_back(e.path());
      }
    }
  }
  std::sort(files.begin(), files.end());
  Bytes all = ReadFile(fs::path(PEI_ROOT) / "README.md");
  for (const auto& f : files) fwimage::Append(all, ReadFile(f));
  return all;
}

// 1 MiB of skewed random bytes: some entropy coding gain, next to no repeats.
Bytes LowRedundancy() {
  Bytes b(1 << 20);
  uint32_t x = 0x9E3779B9u;
  for (auto& v : b) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    uint32_t y = x;
    v = (uint8_t)((y & 0xFF) & ((y >> 8) | (y >> 16)));
  }
  return b;
}

std::vector<Input> Corpus() {
  std::vector<Input> in;
  fs::path fw(PEI_FW_OUT);
  if (fs::exists(fw)) {
    std::vector<fs::path> images;
    for (const auto& e : fs::directory_iterator(fw)) {
      if (e.path().extension() == ".efi") images.push_back(e.path());
    }
    std::sort(images.begin(), images.end());
    for (const auto& p : images) in.push_back({p.filename().string(), ReadFile(p)});
  }
  in.push_back({"sources (text)", SourceText()});
  in.push_back({"low-redundancy binary", LowRedundancy()});
  return in;
}

// Median seconds per call over 9 samples after a warm-up, each sample repeating the
// call often enough to last about 20 ms.
double Time(const std::function<void()>& call) {
  using clock = std::chrono::steady_clock;
  call();
  auto t0 = clock::now();
  call();
  double once = std::chrono::duration<double>(clock::now() - t0).count();
  int reps = std::max(1, (int)(0.02 / std::max(once, 1e-7)));
  std::vector<double> samples;
  for (int s = 0; s < 9; ++s) {
    auto a = clock::now();
    for (int r = 0; r < reps; ++r) call();
    samples.push_back(std::chrono::duration<double>(clock::now() - a).count() / reps);
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

Bytes Deflate9(const Bytes& in) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, in.size()));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = (uInt)in.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void Run(const Input& in) {
  const Bytes& data = in.data;
  Bytes ours = fwimage::Compress(data);
  Bytes zl = Deflate9(data);
  Bytes out(data.size() + 64);
  std::vector<uint32_t> scratch(DECOMPRESS_SCRATCH_SIZE / 4);

  EFI_STATUS st = ExpandCompressed(ours.data(), (UINT32)ours.size(), out.data(), (UINT32)data.size(), scratch.data(),
                                   DECOMPRESS_SCRATCH_SIZE);
  bool ok = st == EFI_SUCCESS && std::equal(data.begin(), data.end(), out.begin());
  double tOurs = Time([&] {
    ExpandCompressed(ours.data(), (UINT32)ours.size(), out.data(), (UINT32)data.size(), scratch.data(),
                     DECOMPRESS_SCRATCH_SIZE);
  });

  z_stream z{};
  inflateInit2(&z, -15);
  auto inflateOnce = [&] {
    inflateReset(&z);
    z.next_in = zl.data();
    z.avail_in = (uInt)zl.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    inflate(&z, Z_FINISH);
  };
  inflateOnce();
  ok = ok && z.total_out == data.size() && std::equal(data.begin(), data.end(), out.begin());
  double tZlib = Time(inflateOnce);
  inflateEnd(&z);

  double tCopy = Time([&] {
    std::memcpy(out.data(), data.data(), data.size());
    __asm__ volatile("" ::: "memory");
  });

  double mb = data.size() / 1e6;
  std::printf("%-24s %9zu %10.1f %10.1f %10.1f %7.2f %10zu %10zu%s\n", in.name.c_str(), data.size(), mb / tOurs,
              mb / tZlib, mb / tCopy, tZlib / tOurs, ours.size(), zl.size(), ok ? "" : "  MISMATCH");
}

}  // namespace

int main() {
  std::printf("%-24s %9s %10s %10s %10s %7s %10s %10s\n", "input", "bytes", "ours MB/s", "zlib MB/s", "memcpy",
              "ours/z", "ours size", "zlib -9");
  for (const Input& in : Corpus()) Run(in);
  return 0;
}
