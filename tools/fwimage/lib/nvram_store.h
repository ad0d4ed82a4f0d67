// Variable stores: records encoded as the firmware's in-place reader reads them, laid out
// across the gap the block map declares, and the map rules for reading a store back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pi/guid.h"
#include "tools/fwimage/lib/bytes.h"

namespace fwimage {

struct NvramRecordSpec {
  std::string where;                  // "variable 'Setup'", for messages
  std::u16string name;
  bool narrow = false;                // stored in 8-bit characters
  std::optional<uint8_t> key;         // keyed form: this byte in place of the GUID
  EFI_GUID guid{};                    // full form
  uint8_t nameAttributes = 0;         // NAME_RUNTIME, NAME_BOOT_SERVICE, NAME_TIME_AUTH
  std::optional<uint32_t> extension;  // an extended record carries these 4 bytes
  bool active = true;                 // false: a superseded copy
  Bytes data;
};

// A live record in full-GUID form with a UTF-16 name; the other forms are set on it after.
inline NvramRecordSpec NvramVariable(std::u16string name, const EFI_GUID& guid, Bytes data,
                                     std::string where = "variable") {
  NvramRecordSpec r;
  r.where = std::move(where);
  r.name = std::move(name);
  r.guid = guid;
  r.data = std::move(data);
  return r;
}

struct NvramMapEntry {
  uint8_t flags = 0xFF;            // BLOCK_NEXT_IS_GAP, BLOCK_IS_GAP
  uint32_t dataEnd = 0xFFFFFFFF;
};

struct NvramGeometry {
  uint32_t blockCount = 6;
  uint32_t blockSize = 0x10000;
  uint32_t Size() const { return blockCount * blockSize; }
  uint32_t MapStart() const { return Size() - 8 * blockCount - 2; }
  uint32_t EntryAt(uint32_t i) const { return Size() - 8 * blockCount + 8 * i; }
};

struct NvramStoreSpec {
  NvramGeometry geometry;
  bool map = false;                    // write the block map's signature
  std::vector<NvramMapEntry> entries;  // entry i describes block i; missing ones stay erased
  std::vector<NvramRecordSpec> records;
};

// The gap the map declares, as the reader sees it: `usable` only with positive length
// starting inside the record area. `rule` names the map rule that gave it.
struct NvramGap {
  bool declared = false, usable = false;
  uint32_t start = 0, end = 0, entry = 0;
  std::string rule;
};

// Throws Error when the geometry cannot hold a map (fewer than two blocks, a map larger
// than a block, a store of 1 GiB or more).
void CheckNvramGeometry(const NvramGeometry& g);
bool NvramMapInForce(const Bytes& store, const NvramGeometry& g);
NvramGap FindNvramGap(const Bytes& store, const NvramGeometry& g);

// The header word for a record of this size and state, with the state's free bits chosen
// so that the header check holds (it holds whatever RECORD_ACTIVE is).
uint32_t NvramHeaderWord(uint32_t size, uint8_t state);
Bytes EncodeNvramRecord(const NvramRecordSpec& r);

// An erased store with its map, into which records go one after the other in logical order.
class NvramStoreWriter {
 public:
  NvramStoreWriter(const NvramGeometry& g, bool map, const std::vector<NvramMapEntry>& entries);

  // Writes the record at the next logical offset and returns that offset. Throws Error,
  // naming the record, when it does not fit before the end of the record area.
  uint32_t Place(const NvramRecordSpec& r);
  // Writes raw bytes at a logical offset (through the gap); the next record goes after them.
  void WriteAt(uint32_t logical, const Bytes& bytes);
  // Leaves n erased bytes: a reader stops at the erased header there.
  void Skip(uint32_t n) { next_ += n; }

  uint32_t Next() const { return next_; }
  uint32_t Physical(uint32_t logical) const;
  uint32_t LogicalLength() const { return length_; }
  const NvramGap& Gap() const { return gap_; }
  const Bytes& Store() const { return store_; }

 private:
  NvramGeometry g_;
  Bytes store_;
  NvramGap gap_;
  uint32_t length_ = 0, next_ = 0;
};

Bytes BuildNvramStore(const NvramStoreSpec& spec);

}  // namespace fwimage
