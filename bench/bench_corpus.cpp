/*
 * Gathers the benchmark's inputs in memory, reading what the machine and the build tree offer and
 * generating the rest. Firmware images come first, because the volume is built from the entries
 * collected so far; library code, source text and generated bytes follow. An absent image
 * directory or library shortens the list instead of stopping the run. Paths are sorted or listed
 * in a fixed order, so unchanged files give the same inputs each time.
 */
#include "bench/bench_corpus.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pi/firmware_file.h"
#include "tools/fwimage/lib/ffs.h"
#include "tools/fwimage/lib/section.h"
#include "tools/fwimage/lib/volume.h"

namespace {

using fwimage::Bytes;
namespace fs = std::filesystem;

constexpr size_t kCodeCorpusSize = 4u << 20;

Bytes ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Reads width bytes, at most 4, lowest first: 34 12 gives 0x1234. There is no bounds check, so
// callers make sure that at + width lies inside b.
uint32_t Le(const Bytes& b, size_t at, size_t width) {
  uint32_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}

// The executable sections of a 32-bit little-endian ELF file; nothing for anything else
// or for a header that points outside the file.
Bytes ElfCode(const Bytes& elf) {
  Bytes code;
  // 0x34 bytes is a whole 32-bit ELF header, which covers the fixed reads below. The literal is
  // split because "\x7FE" would be taken as one hex escape.
  if (elf.size() < 0x34 || std::memcmp(elf.data(), "\x7F" "ELF\x01\x01", 6) != 0) return code;
  uint32_t shoff = Le(elf, 0x20, 4), shentsize = Le(elf, 0x2E, 2), shnum = Le(elf, 0x30, 2);
  // Dividing the space left avoids a product that could overflow: with 200 bytes after shoff and
  // 40-byte entries, 5 headers fit. The 0x28 minimum keeps each field read in the loop inside its
  // entry.
  if (shentsize < 0x28 || shoff > elf.size() || (elf.size() - shoff) / shentsize < shnum) return code;
  for (uint32_t i = 0; i < shnum; ++i) {
    size_t h = shoff + static_cast<size_t>(i) * shentsize;
    uint32_t type = Le(elf, h + 4, 4), flags = Le(elf, h + 8, 4);
    uint32_t offset = Le(elf, h + 0x10, 4), size = Le(elf, h + 0x14, 4);
    const uint32_t kProgBits = 1, kExecInstr = 4;
    if (type != kProgBits || (flags & kExecInstr) == 0) continue;
    // Subtracting, not adding, keeps a huge size from wrapping past the check.
    if (offset > elf.size() || size > elf.size() - offset) continue;
    code.insert(code.end(), elf.begin() + offset, elf.begin() + offset + size);
  }
  return code;
}

// Machine code of the 32-bit run-time libraries that the multilib compiler installs, in a
// fixed order, cut at 4 MiB.
Bytes LibraryCode() {
  Bytes all;
  for (const char* name : {"libc.so.6", "libstdc++.so.6", "libm.so.6", "libgcc_s.so.1", "ld-linux.so.2",
                           "libquadmath.so.0", "libgomp.so.1", "libubsan.so.1", "libasan.so.8"}) {
    fs::path p = fs::path("/usr/lib32") / name;
    // The limit is tested before a library is added, so the last one may overshoot it; the resize
    // below cuts the excess.
    if (all.size() >= kCodeCorpusSize || !fs::exists(p)) continue;
    fwimage::Append(all, ElfCode(ReadFile(fs::canonical(p))));
  }
  if (all.size() > kCodeCorpusSize) all.resize(kCodeCorpusSize);
  return all;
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
  // Directory iteration has no promised order, so sorting is what keeps the text repeatable.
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
    // A bit is set when it is set in the first byte and in at least one of the next two, about 3
    // times in 8. That bias is what an entropy coder can gain from.
    v = (uint8_t)((y & 0xFF) & ((y >> 8) | (y >> 16)));
  }
  return b;
}

// The images as PEIM files of one volume, as a compressed volume section would hold them.
Bytes VolumeOf(const std::vector<BenchInput>& images) {
  fwimage::VolumeSpec spec;
  uint32_t n = 0;
  for (const BenchInput& image : images) {
    // The counter gives each file its own name: 0x5A3C0000, then 0x5A3C0001, and so on.
    EFI_GUID name = {0x5A3C0000u + n++, 0xB3E1, 0x4F0D, {0x9A, 0x61, 0x2C, 0x7E, 0x10, 0x42, 0x88, 0x15}};
    fwimage::FileSpec file;
    file.name = name;
    file.type = EFI_FV_FILETYPE_PEIM;
    file.data = fwimage::SectionStream({fwimage::Pe32Section(image.data), fwimage::UserInterfaceSection(image.name)});
    spec.files.push_back({file});
  }
  return fwimage::Volume(spec);
}

}  // namespace

std::vector<BenchInput> BenchCorpus() {
  std::vector<BenchInput> in;
  fs::path fw(PEI_FW_OUT);
  if (fs::exists(fw)) {
    std::vector<fs::path> images;
    for (const auto& e : fs::directory_iterator(fw)) {
      if (e.path().extension() == ".efi") images.push_back(e.path());
    }
    std::sort(images.begin(), images.end());
    for (const auto& p : images) in.push_back({p.filename().string(), ReadFile(p), true});
  }
  // The volume is built before it is appended, so it holds the images alone.
  if (!in.empty()) in.push_back({"volume of all images", VolumeOf(in), true});
  Bytes code = LibraryCode();
  if (!code.empty()) in.push_back({"32-bit library code", code, true});
  in.push_back({"sources (text)", SourceText(), false});
  in.push_back({"low-redundancy binary", LowRedundancy(), false});
  return in;
}
