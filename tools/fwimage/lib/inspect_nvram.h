// Decoding a variable store for `fwimage inspect`: the block map and its gap, then every
// record with its logical and physical offsets. Damage is reported with its offset.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/fwimage/lib/inspect.h"
#include "tools/fwimage/lib/nvram_store.h"

namespace fwimage {

struct ParsedNvramRecord {
  uint32_t logical = 0, physical = 0;  // of the header, in the store
  uint32_t size = 0;
  uint8_t state = 0;
  bool headerOk = false;
  bool fieldsRead = false;     // false when the header alone ended the walk
  std::optional<uint8_t> key;  // keyed form
  EFI_GUID guid{};             // the key resolved (16 bytes of 0xFF for a key outside the table)
  bool guidKnown = true;
  bool narrow = false;
  uint8_t nameAttributes = 0;
  std::u16string name;
  uint32_t dataOffset = 0, dataSize = 0;  // logical
  Bytes preview;                          // the first data bytes
  std::string damage;                     // empty when the record reads whole
};

struct ParsedNvramStore {
  size_t offset = 0;  // of the store in the inspected buffer
  NvramGeometry geometry;
  bool map = false;
  NvramGap gap;
  std::vector<ParsedNvramRecord> records;
  uint32_t end = 0;        // logical offset where the walk ended
  std::string endReason;   // "erased header", "record area full", ...
};

// Walks the store at `offset` of `image` (which must hold the whole store).
ParsedNvramStore ParseNvramStore(const Bytes& image, size_t offset, const NvramGeometry& g,
                                 std::vector<Problem>* problems);
std::string FormatNvramStore(const ParsedNvramStore& store, const GuidNames& names = {});

struct NvramInspection {
  bool found = false;
  std::string text;
  std::vector<Problem> problems;
};

// A file of exactly one board-geometry store is that store; a flash image that ends at
// 4 GiB holds the board's store at its fixed address. Anything else holds none.
bool IsNvramStoreAlone(const Bytes& image);
NvramInspection InspectNvram(const Bytes& image, const GuidNames& names = {});
// The store of geometry g at `offset` of the image.
NvramInspection InspectNvramAt(const Bytes& image, size_t offset, const NvramGeometry& g, const GuidNames& names = {});

}  // namespace fwimage
