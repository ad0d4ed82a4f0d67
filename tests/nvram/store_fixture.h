// Stores for the reader's tests: built with the image library's store writer, held flush
// against an inaccessible page so that a read past the store faults.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nvram/store_map.h"
#include "pi/status.h"
#include "tests/core/guard_page.h"
#include "tools/fwimage/lib/nvram_store.h"

namespace nvram_test {

using fwimage::Bytes;
using fwimage::NvramGeometry;
using fwimage::NvramMapEntry;
using fwimage::NvramRecordSpec;
using fwimage::NvramStoreWriter;

inline constexpr EFI_GUID kVendor = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};
// Row 12 of the key table (key 0xFC), the vendor GUID of "Setup".
inline constexpr EFI_GUID kSetupVendor = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};

// Row 14 (key 0xFE), EFI_GLOBAL_VARIABLE.
inline constexpr EFI_GUID kGlobal = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

// Six blocks of 256 bytes: the record area ends at 0x5CE.
inline NvramGeometry Small() { return {6, 0x100}; }

inline NvramRecordSpec Var(std::u16string name, Bytes data, const EFI_GUID& guid = kVendor) {
  return fwimage::NvramVariable(std::move(name), guid, std::move(data), "test variable");
}
inline NvramRecordSpec Narrow(std::u16string name, Bytes data, const EFI_GUID& guid = kVendor) {
  NvramRecordSpec r = Var(std::move(name), std::move(data), guid);
  r.narrow = true;
  return r;
}
inline NvramRecordSpec Keyed(std::u16string name, Bytes data, uint8_t key) {
  NvramRecordSpec r = Var(std::move(name), std::move(data));
  r.key = key;
  return r;
}
// A record of exactly `size` bytes (full GUID, UTF-16 one-letter name, data to fill).
inline NvramRecordSpec Filler(uint32_t size, char16_t letter = u'z') {
  return Var(std::u16string(1, letter), Bytes(size - 26, 0x5A));
}

// The bytes of a store, guarded at their end, with the reader's view of them.
class GuardedStore {
 public:
  GuardedStore(const Bytes& bytes, const NvramGeometry& g) : bytes_(bytes), g_(g) {}
  explicit GuardedStore(const NvramStoreWriter& w, const NvramGeometry& g = Small()) : GuardedStore(w.Store(), g) {}
  nvram::StoreView view() const { return {bytes_.data(), g_.blockCount, g_.blockSize}; }
  uint8_t* data() const { return bytes_.data(); }

 private:
  GuardedBytes bytes_;
  NvramGeometry g_;
};

// A writer over the small geometry, with or without a map. Entries not given have no
// flags (erased entries would declare a gap over the last block).
inline NvramStoreWriter Writer(bool map = false, std::vector<NvramMapEntry> entries = {}) {
  entries.resize(Small().blockCount, NvramMapEntry{0, 0});
  return NvramStoreWriter(Small(), map, entries);
}

// Lookup with a buffer of 64 bytes; on success *out holds the data.
EFI_STATUS Get(const nvram::StoreView& store, const char16_t* name, const EFI_GUID& guid, Bytes* out = nullptr,
               UINT32* attributes = nullptr);

// Every name the enumeration gives, in order, until it ends; the last status in *last.
std::vector<std::u16string> Names(const nvram::StoreView& store, EFI_STATUS* last = nullptr,
                                  std::vector<EFI_GUID>* guids = nullptr);

}  // namespace nvram_test
