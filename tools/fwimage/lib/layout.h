// Whole flash images from a layout description (TOML). The format is documented in
// tools/fwimage/samples/README.md with a sample next to it.
#pragma once

#include <map>
#include <string>

#include "tools/fwimage/lib/bytes.h"
#include "tools/fwimage/lib/guid.h"

namespace fwimage {

struct LayoutOptions {
  std::string baseDir;                          // relative paths resolve against it
  std::map<std::string, std::string> defines;   // ${NAME} in path strings
  uint64_t maxSize = 1ull << 32;                // largest flash or volume to build (fuzzing lowers it)
};

struct FlashResult {
  Bytes image;
  std::string map;  // human-readable placement summary (volumes, files, addresses)
  GuidNames names;  // the layout's [guids] plus its file labels, for inspect
};

// Builds the flash from TOML text. Throws Error ("layout: <where>: <what>") on any problem.
FlashResult BuildFlashFromText(const std::string& toml, const LayoutOptions& options);
// Reads the layout file; baseDir defaults to the file's directory.
FlashResult BuildFlashFromFile(const std::string& path, LayoutOptions options);

}  // namespace fwimage
