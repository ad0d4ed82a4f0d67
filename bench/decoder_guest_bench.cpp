// `make bench`, the guest part: instructions the decoder built with the firmware's flags
// executes per output byte, per literal and per match, counted by QEMU under -icount as
// the board's boot counts them, in a boot-free guest image of its own (bench/guest/), on
// the DXE volume the reference flash holds and on a 1 MiB volume of this build's own i386
// code.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "bench/bench_corpus.h"
#include "bench/guest/guest_layout.h"
#include "image/decompress.h"
#include "image/decompress_block.h"
#include "image/decompress_decode.h"
#include "tools/fwimage/lib/compress.h"

namespace {

using fwimage::Bytes;

struct Census {
  uint32_t literals = 0, matches = 0, matchBytes = 0, blocks = 0;
};

// The stream's codes, walked with the decoder's own block reader in the given form.
Census TakeCensus(const Bytes& stream, UINT8 bits) {
  Census c;
  static DecompressScratch s;
  std::memset(&s, 0, sizeof s);
  s.PositionCountBits = bits;
  uint32_t total = 0;
  std::memcpy(&total, stream.data() + 4, 4);
  const UINT8* coded = stream.data() + 8;
  BitReader r = {0, 0, coded, stream.data() + stream.size(), 0};
  Refill(r);
  uint32_t out = 0;
  while (out < total) {
    BlockTables b;
    if (!ReadBlockHeader(&s, r, &b)) break;
    ++c.blocks;
    for (uint32_t k = 0; k < b.Codes && out < total; ++k) {
      Refill(r);
      uint32_t sym = DecodeChar(&s, r, b.CharBits);
      if (sym < 256) {
        ++c.literals, ++out;
        continue;
      }
      Refill(r);
      uint32_t p = DecodeSmall(&s, r, DECOMPRESS_POSITION_SET);
      if (p > 1) GetLongBits(r, p - 1);
      uint32_t len = sym - 253 < total - out ? sym - 253 : total - out;
      ++c.matches, c.matchBytes += len, out += len;
    }
  }
  return c;
}

// The compressed stream of the DXE volume section in the reference flash: the first
// compression section of type 1 whose stream header fits the section.
Bytes DxeVolumeStream() {
  std::filesystem::path flash = std::filesystem::path(PEI_ROOT) / "build/qemu/flash.img";
  Bytes f = bench::ReadFile(flash);
  for (size_t i = 0; i + 17 <= f.size(); i += 4) {
    if (f[i + 3] != 0x01 || f[i + 8] != 1) continue;
    uint32_t size = f[i] | (f[i + 1] << 8) | (f[i + 2] << 16), length = 0, coded = 0, out = 0;
    std::memcpy(&length, &f[i + 4], 4);
    std::memcpy(&coded, &f[i + 9], 4);
    std::memcpy(&out, &f[i + 13], 4);
    if (size < 17 || size > f.size() - i || out != length || length < 4096 || coded + 8 > size - 9) continue;
    return Bytes(f.begin() + i + 9, f.begin() + i + 9 + 8 + coded);
  }
  return {};
}

struct Measured {
  std::string name;
  Bytes stream;
};

void Put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// The guest's code on top, its directory under it and the streams below, as a -bios image
// of whole 64 KiB units.
Bytes GuestImage(const Bytes& code, const std::vector<Measured>& inputs) {
  size_t streams = 0;
  for (const Measured& m : inputs) streams += (m.stream.size() + 15) & ~size_t{15};
  size_t size = (GUEST_CODE_SIZE + GUEST_DIRECTORY_SIZE + streams + 0xFFFF) & ~size_t{0xFFFF};
  Bytes image(size, 0xFF);
  uint64_t base = (uint64_t{1} << 32) - size;
  std::memcpy(&image[size - GUEST_CODE_SIZE], code.data(), std::min<size_t>(code.size(), GUEST_CODE_SIZE));
  size_t dir = GUEST_DIRECTORY - base, at = 0;
  Put32(image, dir, static_cast<uint32_t>(inputs.size()));
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::memcpy(&image[at], inputs[i].stream.data(), inputs[i].stream.size());
    Put32(image, dir + 4 + 8 * i, static_cast<uint32_t>(base + at));
    Put32(image, dir + 8 + 8 * i, static_cast<uint32_t>(inputs[i].stream.size()));
    at += (inputs[i].stream.size() + 15) & ~size_t{15};
  }
  return image;
}

// Runs the image and returns each stream's instruction count (0: failed or not reported).
std::vector<uint64_t> RunGuest(const Bytes& image, size_t count) {
  std::filesystem::path dir = std::filesystem::path(PEI_HOST_OUT) / "bench";
  std::filesystem::path bios = dir / "decoder_guest_run.img", log = dir / "decoder_guest.log";
  std::ofstream(bios, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
  std::filesystem::remove(log);
  std::string cmd = "timeout 300 qemu-system-x86_64 -machine q35 -bios " + bios.string() +
                    " -nodefaults -display none -no-reboot -icount shift=0,sleep=off -m 256"
                    " -chardev file,id=con,path=" + log.string() + " -device isa-debugcon,iobase=0xe9,chardev=con"
                    " -device isa-debug-exit,iobase=0xf4,iosize=0x04 >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  (void)status;
  std::vector<uint64_t> counts(count, 0);
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    unsigned index = 0;
    unsigned long long n = 0;
    if (std::sscanf(line.c_str(), "decode %u: %llu instructions", &index, &n) == 2 && index < count) counts[index] = n;
  }
  return counts;
}

}  // namespace

// An argument names another guest image, e.g. one built from an older decoder.
int main(int argc, char** argv) {
  const char* guest = argc > 1 ? argv[1] : BENCH_GUEST_IMAGE;
  Bytes code = bench::ReadFile(guest);
  if (code.empty()) {
    std::fprintf(stderr, "decoder_guest_bench: no guest image at %s\n", guest);
    return 1;
  }
  // A literal's cost, from a stream that is literals nearly throughout.
  std::vector<Measured> inputs = {
      {"low-redundancy bytes", fwimage::Compress(bench::LowRedundancy(256 << 10), fwimage::PositionBits::Four)},
      {"DXE volume (reference flash)", DxeVolumeStream()},
      {"1 MiB volume of i386 code", fwimage::Compress(bench::RealCodeVolume(), fwimage::PositionBits::Four)},
      {"first 16 bytes of the DXE volume", Bytes()}};
  if (inputs[1].stream.size() >= 8) {
    // The per-call cost: a stream of one small block.
    Bytes whole(16400);
    std::vector<uint32_t> scratch(DECOMPRESS_SCRATCH_SIZE / 4 + 4);
    uint32_t size = 0;
    std::memcpy(&size, inputs[1].stream.data() + 4, 4);
    whole.resize(size);
    if (ExpandCompressed(inputs[1].stream.data(), static_cast<UINT32>(inputs[1].stream.size()), whole.data(), size,
                         scratch.data(), DECOMPRESS_SCRATCH_SIZE) == EFI_SUCCESS) {
      inputs.back().stream = fwimage::Compress(Bytes(whole.begin(), whole.begin() + 16), fwimage::PositionBits::Four);
    }
  }
  std::vector<uint64_t> counts = RunGuest(GuestImage(code, inputs), inputs.size());
  Census lc = TakeCensus(inputs[0].stream, 4);
  double perLiteral = static_cast<double>(counts[0]) / (lc.literals + lc.matchBytes);
  std::printf("\nGuest decoder (the firmware's flags, i386), instructions QEMU counts under -icount in a\n"
              "boot-free guest; a literal costs %.1f instructions (from %u literals of low-redundancy bytes),\n"
              "a match what the rest of the count leaves\n", perLiteral, lc.literals);
  std::printf("%-30s %9s %9s %8s %7s %12s %9s %9s\n", "input", "bytes", "literals", "matches", "blocks",
              "instructions", "per byte", "per match");
  for (size_t i = 1; i < inputs.size(); ++i) {
    const Measured& m = inputs[i];
    if (m.stream.size() < 8) {
      std::printf("%-30s (not built)\n", m.name.c_str());
      continue;
    }
    Census c = TakeCensus(m.stream, 4);
    uint64_t n = counts[i];
    uint32_t bytes = c.literals + c.matchBytes;
    double perMatch = c.matches ? (n - perLiteral * c.literals) / c.matches : 0;
    std::printf("%-30s %9u %9u %8u %7u %12llu %9.2f %9.1f%s\n", m.name.c_str(), bytes, c.literals, c.matches,
                c.blocks, static_cast<unsigned long long>(n), static_cast<double>(n) / bytes, perMatch,
                n == 0 ? "  (no count: QEMU did not run or the decode failed)" : "");
  }
  return 0;
}
