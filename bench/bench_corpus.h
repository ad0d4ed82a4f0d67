// The benchmark's inputs: what the firmware really decompresses, and two contrasts.
#pragma once

#include <string>
#include <vector>

#include "tools/fwimage/lib/bytes.h"

struct BenchInput {
  std::string name;
  fwimage::Bytes data;
  bool firmwareLike;  // counts towards the goals measured against libdeflate
};

// Every firmware image of the build, a volume holding all of them, about 4 MiB of 32-bit
// x86 code from the machine's own 32-bit libraries, the project's sources as text, and a
// generated binary with little redundancy.
std::vector<BenchInput> BenchCorpus();
