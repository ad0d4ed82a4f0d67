/*
 * Gathers the benchmark's inputs from the build's outputs, the machine's 32-bit libraries and the
 * source tree, and generates one more by arithmetic. BenchCorpus builds the whole list, while
 * RealCodeVolume builds one volume on its own from the same helpers. Host programs and libraries
 * pass through ElfCode first, so that only their machine code counts. Build outputs or libraries
 * that are absent are skipped, so the number of inputs differs between machines. Directory
 * iterators promise no order, so paths are sorted before their files are read and the same tree
 * gives the same bytes.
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
constexpr size_t kRealCodeVolumeSize = 1u << 20;

// Reads a little-endian number of at most 4 bytes, one byte at a time, so at needs no alignment.
// The caller must have checked the range. Bytes 34 12 read with width 2 give 0x1234.
uint32_t Le(const Bytes& b, size_t at, size_t width) {
  uint32_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}

}  // namespace

namespace bench {

// A file that cannot be opened reads as empty, which ElfCode in turn answers with no code.
Bytes ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

Bytes ElfCode(const Bytes& elf) {
  Bytes code;
  // 0x34 bytes is a whole ELF32 header, so the fixed offsets read below are in range. The literal
  // is split because "\x7FE" would be taken as one longer hex escape.
  if (elf.size() < 0x34 || std::memcmp(elf.data(), "\x7F" "ELF\x01\x01", 6) != 0) return code;
  uint32_t shoff = Le(elf, 0x20, 4), shentsize = Le(elf, 0x2E, 2), shnum = Le(elf, 0x30, 2);
  // The entry size test also keeps the division from dividing by zero, and dividing avoids a
  // product that could overflow. With 200 bytes left and 40-byte entries, 5 headers fit, so a
  // count of 6 returns nothing.
  if (shentsize < 0x28 || shoff > elf.size() || (elf.size() - shoff) / shentsize < shnum) return code;
  for (uint32_t i = 0; i < shnum; ++i) {
    size_t h = shoff + static_cast<size_t>(i) * shentsize;
    uint32_t type = Le(elf, h + 4, 4), flags = Le(elf, h + 8, 4);
    uint32_t offset = Le(elf, h + 0x10, 4), size = Le(elf, h + 0x14, 4);
    const uint32_t kProgBits = 1, kExecInstr = 4;
    if (type != kProgBits || (flags & kExecInstr) == 0) continue;
    // Subtracting keeps offset + size from wrapping at 32 bits. A section that reaches outside the
    // file is skipped and the others still count.
    if (offset > elf.size() || size > elf.size() - offset) continue;
    code.insert(code.end(), elf.begin() + offset, elf.begin() + offset + size);
  }
  return code;
}

}  // namespace bench

namespace {

// Machine code of the 32-bit run-time libraries that the multilib compiler installs, one
// input per library, each cut at 4 MiB.
std::vector<BenchInput> LibraryCode() {
  std::vector<BenchInput> out;
  for (const char* name : {"libc.so.6", "libstdc++.so.6", "libm.so.6", "libgcc_s.so.1", "ld-linux.so.2"}) {
    fs::path p = fs::path("/usr/lib32") / name;
    if (!fs::exists(p)) continue;
    Bytes code = bench::ElfCode(bench::ReadFile(fs::canonical(p)));
    if (code.size() > kCodeCorpusSize) code.resize(kCodeCorpusSize);
    if (!code.empty()) out.push_back({std::string(name) + " code", code, true});
  }
  return out;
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
  // Whole paths are sorted, so the order of the directory names above does not affect the text.
  std::sort(files.begin(), files.end());
  Bytes all = bench::ReadFile(fs::path(PEI_ROOT) / "README.md");
  for (const auto& f : files) fwimage::Append(all, bench::ReadFile(f));
  return all;
}

}  // namespace

namespace bench {

Bytes LowRedundancy(size_t Size) {
  Bytes b(Size);
  // A fixed seed makes each call of the same size return the same bytes. It must not be zero,
  // because the xorshift step below would then stay at zero.
  uint32_t x = 0x9E3779B9u;
  for (auto& v : b) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    uint32_t y = x;
    // A bit is set when it is set in the low byte and in at least one of the next two, about 3
    // times in 8, which gives the skew. Bytes F0, 3C and 81 give F0 & BD = B0.
    v = (uint8_t)((y & 0xFF) & ((y >> 8) | (y >> 16)));
  }
  return b;
}

Bytes VolumeOf(const std::vector<BenchInput>& images) {
  fwimage::VolumeSpec spec;
  uint32_t n = 0;
  for (const BenchInput& image : images) {
    // The counter goes into the GUID's first field so that each file in the volume has its own
    // name: 0x5A3C0000, then 0x5A3C0001.
    EFI_GUID name = {0x5A3C0000u + n++, 0xB3E1, 0x4F0D, {0x9A, 0x61, 0x2C, 0x7E, 0x10, 0x42, 0x88, 0x15}};
    fwimage::FileSpec file;
    file.name = name;
    file.type = EFI_FV_FILETYPE_PEIM;
    file.data = fwimage::SectionStream({fwimage::Pe32Section(image.data), fwimage::UserInterfaceSection(image.name)});
    spec.files.push_back({file});
  }
  return fwimage::Volume(spec);
}

std::vector<BenchInput> FirmwareImages() {
  std::vector<BenchInput> in;
  fs::path fw(PEI_FW_OUT);
  if (!fs::exists(fw)) return in;
  std::vector<fs::path> images;
  for (const auto& e : fs::directory_iterator(fw)) {
    if (e.path().extension() == ".efi") images.push_back(e.path());
  }
  std::sort(images.begin(), images.end());
  for (const auto& p : images) in.push_back({p.filename().string(), ReadFile(p), true});
  return in;
}

// The firmware images first, then the code of the build's 32-bit host programs, as files
// whose data reaches 1 MiB in all; the volume is cut there.
Bytes RealCodeVolume() {
  std::vector<BenchInput> files = FirmwareImages();
  size_t total = 0;
  for (const BenchInput& f : files) total += f.data.size();
  std::vector<fs::path> programs;
  fs::path tests = fs::path(PEI_HOST_OUT) / "tests";
  if (fs::exists(tests)) {
    for (const auto& e : fs::directory_iterator(tests)) {
      if (e.is_regular_file() && e.path().extension().empty()) programs.push_back(e.path());
    }
  }
  std::sort(programs.begin(), programs.end());
  for (const auto& p : programs) {
    // Leaving the loop here also keeps the unsigned subtraction below from wrapping. With 0xC0000
    // bytes collected, a program with 0x60000 bytes of code is cut to 0x40000.
    if (total >= kRealCodeVolumeSize) break;
    Bytes code = ElfCode(ReadFile(p));
    if (code.size() > kRealCodeVolumeSize - total) code.resize(kRealCodeVolumeSize - total);
    if (code.empty()) continue;
    total += code.size();
    files.push_back({p.filename().string(), code, true});
  }
  Bytes v = VolumeOf(files);
  // The total counts file data only, so headers and sections can push the volume past 1 MiB. With
  // too little code the volume stays shorter.
  if (v.size() > kRealCodeVolumeSize) v.resize(kRealCodeVolumeSize);
  return v;
}

}  // namespace bench

std::vector<BenchInput> BenchCorpus() {
  // The single images come first because the per-call benchmark takes the first large enough
  // firmware-like input.
  std::vector<BenchInput> in = bench::FirmwareImages();
  if (!in.empty()) in.push_back({"volume of all images", bench::VolumeOf(in), true});
  for (BenchInput& lib : LibraryCode()) in.push_back(std::move(lib));
  in.push_back({"sources (text)", SourceText(), false});
  in.push_back({"low-redundancy binary", bench::LowRedundancy(1 << 20), false});
  return in;
}
