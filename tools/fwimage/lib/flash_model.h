// One reading of a flash image, which `fwimage inspect` prints and `fwimage map` draws: the
// volumes, the flash layout table and the builder's description, the variable store, and
// what lies between them. The table is cross-checked: a volume it lists that is missing,
// cut short or damaged is a problem of the tree.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/fwimage/lib/flash_description.h"
#include "tools/fwimage/lib/inspect.h"
#include "tools/fwimage/lib/nvram_store.h"

namespace fwimage {

struct LayoutTableEntry {
  uint64_t baseAddress = 0;
  uint32_t offset = 0, size = 0, flags = 0;
};

struct FlashStore {
  size_t offset = 0;
  NvramGeometry geometry;
  std::string foundBy;  // "the flash description", "the board's address", "its block map"
};

struct FlashArea {
  enum Kind { kVolume, kNvram, kErased, kData };
  Kind kind = kErased;
  size_t offset = 0, size = 0;
  size_t volume = 0;  // kVolume: index into tree.volumes
};

struct FlashModel {
  ImageTree tree;  // uncovered: what neither a volume nor the store covers
  uint64_t base = 0;  // address of the image's first byte (it ends at 4 GiB)
  bool tableFound = false;
  std::vector<LayoutTableEntry> table;
  FlashDescription description;
  std::optional<FlashStore> store;
  std::vector<FlashArea> areas;  // bottom to top, covering the image once
};

FlashModel ReadFlash(const Bytes& image, const InspectOptions& options = {});

// The layout's labels of the files the description lists, for FormatTree.
FileLabels LabelsOf(const FlashModel& m);

// The layout's name for a top-level volume, or its FvName, or "volume".
std::string VolumeName(const FlashModel& m, const ParsedVolume& v, const GuidNames& names = {});

}  // namespace fwimage
