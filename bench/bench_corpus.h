// The benchmark's inputs: what the firmware really decompresses, and two contrasts.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/fwimage/lib/bytes.h"

struct BenchInput {
  std::string name;
  fwimage::Bytes data;
  bool firmwareLike;  // counts towards the goals measured against libdeflate
};

// Every firmware image of the build, a volume holding all of them, the 32-bit x86 code of
// each of the machine's own 32-bit run-time libraries (up to 4 MiB each), the project's
// sources as text, and a generated binary with little redundancy.
std::vector<BenchInput> BenchCorpus();

namespace bench {

fwimage::Bytes ReadFile(const std::filesystem::path& Path);
// The executable sections of a 32-bit little-endian ELF file; nothing for anything else or
// for a header that points outside the file.
fwimage::Bytes ElfCode(const fwimage::Bytes& Elf);
// Skewed random bytes: some entropy coding gain, next to no repeats.
fwimage::Bytes LowRedundancy(size_t Size);
// The images as PEIM files of one volume, as a compressed volume section would hold them.
fwimage::Bytes VolumeOf(const std::vector<BenchInput>& Images);
// The build's firmware images, in name order.
std::vector<BenchInput> FirmwareImages();
// 1 MiB of volume holding real i386 code of this build: the firmware images, then the code
// of the 32-bit host test programs.
fwimage::Bytes RealCodeVolume();

}  // namespace bench
