// The actions behind fwimage's subcommands, on options the command line has filled in.
// Each returns the exit status; bad input is thrown as fwimage::Error.
#pragma once

#include <string>
#include <vector>

namespace fwimage::cli {

struct Options {
  std::string layout, input, output, base, type = "raw", guid, text, name, fileType = "FREEFORM", size = "0",
                                                                         blockSize = "0x1000", fvName, map, key;
  std::vector<std::string> defines, inputs;
  int polarity = 1;
  bool noChecksum = false, fixed = false;
  unsigned compression = 0, positionBits = 4, build = 0, attributes = 0x01, align = 1;
  bool attributesSet = false;
  std::string expandLimit;  // inspect and map: bytes expansion may allocate in all (empty: the library's default)
  std::string banks;        // measure: PCR banks, "sha1,sha256,..." (empty: all four)
};

int Flash(const Options& o);
int Te(const Options& o);
int Rebase(const Options& o);
int MakeSection(const Options& o);
int MakeFile(const Options& o);
int MakeVolume(const Options& o);
int Inspect(const Options& o);  // 3 when damage was found
int Map(const Options& o);
int Measure(const Options& o);  // measure_command.cpp

}  // namespace fwimage::cli
