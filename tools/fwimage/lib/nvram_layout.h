// The layout's [nvram] table: the store's place and geometry, its block map and its
// variables, documented with the other layout keys in tools/fwimage/samples/README.md.
#pragma once

#include <functional>
#include <string>

#include "tools/fwimage/lib/toml_checked.h"

#include "tools/fwimage/lib/guid.h"
#include "tools/fwimage/lib/layout_spec.h"
#include "tools/fwimage/lib/nvram_store.h"

namespace fwimage {

struct NvramLayout {
  uint64_t offset = 0;  // in the flash
  NvramStoreSpec store;
};

// Resolves a path string of the layout ("${FW}/setup.bin") against where it was read.
using LayoutPathResolver = std::function<std::string(const std::string& path, const std::string& where)>;

// Throws Error("layout: [nvram] ...: <what>"), naming the variable at fault.
NvramLayout ParseNvramLayout(const toml::node& nvram, const GuidNames& names, const LayoutPathResolver& resolve);

// The store built and placed as a region of the flash. Throws Error naming the variable
// that does not fit.
LayoutRegion NvramRegion(const NvramLayout& layout);

}  // namespace fwimage
