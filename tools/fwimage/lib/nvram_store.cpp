/*
 * Builds a variable store as an erased byte image: the block map goes at the end, and encoded
 * records are packed in front of it. Records are addressed by logical offsets, which are
 * translated so that writes hop over the block the map declares as a gap. That gap is found by
 * reading back the map bytes just written, so building a store and inspecting one follow the same
 * rules. Geometry has to be checked before any offset is computed, because the offset helpers use
 * plain 32-bit arithmetic.
 */
#include "tools/fwimage/lib/nvram_store.h"

#include "nvram/store_format.h"
#include "tools/fwimage/lib/guid.h"

namespace fwimage {

namespace {

// The end is exclusive: block 2 of 0x10000 bytes gives [0x20000, 0x30000). `usable` stays false
// here; FindNvramGap decides it once the start is final.
NvramGap BlockGap(const char* rule, uint32_t entry, uint32_t block, uint32_t blockSize) {
  NvramGap g;
  g.declared = true;
  g.rule = rule;
  g.entry = entry;
  g.start = block * blockSize;
  g.end = (block + 1) * blockSize;
  return g;
}

uint32_t NibbleSum(uint32_t v) {
  uint32_t sum = 0;
  for (; v; v >>= 4) sum += v & 0xF;
  return sum;
}

// Wide characters go out low byte first, and the terminator has the width of the characters: "ab"
// takes 3 bytes narrow and 6 wide.
void PutName(Bytes& out, const NvramRecordSpec& r) {
  for (char16_t c : r.name) {
    if (r.narrow && c > 0xFF) throw Error(r.where + ": a narrow name holds only characters up to U+00FF");
    out.push_back((uint8_t)c);
    if (!r.narrow) out.push_back((uint8_t)(c >> 8));
  }
  out.push_back(0);
  if (!r.narrow) out.push_back(0);
}

}  // namespace

void CheckNvramGeometry(const NvramGeometry& g) {
  if (g.blockCount < 2 || g.blockCount > 256) throw Error("nvram: the store needs 2 to 256 blocks");
  if (g.blockSize <= 8 * g.blockCount + 2 || g.blockSize > 0x1000000)
    throw Error("nvram: block_size must hold the block map (" + std::to_string(8 * g.blockCount + 2) +
                " bytes) and be at most 16 MiB");
  // Multiplied in 64 bits because 256 blocks of 16 MiB come to 2^32, which would wrap to 0.
  if ((uint64_t)g.blockCount * g.blockSize > 0x40000000) throw Error("nvram: the store must be below 1 GiB");
}

bool NvramMapInForce(const Bytes& store, const NvramGeometry& g) {
  uint16_t sig = 0;
  return GetU16(store, g.MapStart(), &sig) && sig == NVRAM_BLOCK_MAP_SIGNATURE;
}

// The rules in their order of precedence: the highest entry with BLOCK_NEXT_IS_GAP, then
// block 0 by BLOCK_IS_GAP of entry 0, then the lowest other entry with BLOCK_IS_GAP.
NvramGap FindNvramGap(const Bytes& store, const NvramGeometry& g) {
  NvramGap none;
  if (!NvramMapInForce(store, g)) return none;
  auto flags = [&](uint32_t i) { return store.at(g.EntryAt(i)); };
  NvramGap gap;
  // Starts at entry blockCount - 2, since the last block has no next one. Flags left erased (0xFF)
  // have this bit set too, so under a map in force a missing entry declares a gap.
  for (uint32_t i = g.blockCount - 1; i-- > 0 && !gap.declared;)
    if (flags(i) & BLOCK_NEXT_IS_GAP) gap = BlockGap("BLOCK_NEXT_IS_GAP", i, i + 1, g.blockSize);
  if (!gap.declared && (flags(0) & BLOCK_IS_GAP)) gap = BlockGap("BLOCK_IS_GAP of entry 0", 0, 0, g.blockSize);
  for (uint32_t k = 1; k + 1 < g.blockCount && !gap.declared; k++) {
    if (!(flags(k) & BLOCK_IS_GAP)) continue;
    gap = BlockGap("BLOCK_IS_GAP", k, k, g.blockSize);
    // The gap also swallows the unused tail of the block before: with dataEnd 0x1F000 in entry 1,
    // a flagged block 2 gives [0x1F000, 0x30000). An erased dataEnd puts the start past the end,
    // which makes the gap unusable.
    gap.start = U32At(store, g.EntryAt(k - 1) + 4);
  }
  gap.usable = gap.declared && gap.start < gap.end && gap.start < g.MapStart();
  return gap;
}

uint32_t NvramHeaderWord(uint32_t size, uint8_t state) {
  uint32_t word = (size & NVRAM_SIZE_MASK) | (uint32_t)(state & 0x0F) << 24;
  uint32_t sum = NibbleSum(word | NVRAM_RECORD_ACTIVE_BIT);
  // The top nibble brings the digit sum to a multiple of 16: a sum of 19 gets 13, making 32. The
  // outer modulo turns 16 into 0 when the sum already fits.
  return word | ((16 - sum % 16) % 16) << 28;
}

Bytes EncodeNvramRecord(const NvramRecordSpec& r) {
  uint8_t state = (r.active ? RECORD_ACTIVE : 0) | (r.key ? RECORD_GUID_KEY : 0) | (r.extension ? RECORD_EXTENDED : 0);
  // The first four bytes are held for the header word, which needs the final size; the fifth stays
  // 0xFF.
  Bytes out(5, 0xFF);
  if (r.key) {
    out.push_back(*r.key);
  } else {
    Append(out, GuidBytes(r.guid));
  }
  if (r.extension) {
    size_t at = out.size();
    out.resize(at + 4);
    PutU32(out, at, *r.extension);
  }
  out.push_back((uint8_t)((r.nameAttributes & 0x0E) | (r.narrow ? NAME_NARROW : 0)));
  PutName(out, r);
  Append(out, r.data);
  if (out.size() > NVRAM_SIZE_MASK) throw Error(r.where + ": the record is larger than 16 MiB - 1");
  PutU32(out, 0, NvramHeaderWord((uint32_t)out.size(), state));
  return out;
}

NvramStoreWriter::NvramStoreWriter(const NvramGeometry& g, bool map, const std::vector<NvramMapEntry>& entries)
    : g_(g) {
  CheckNvramGeometry(g);
  if (entries.size() > g.blockCount) throw Error("nvram: the map has more entries than the store has blocks");
  store_.assign(g.Size(), 0xFF);
  if (map) PutU16(store_, g.MapStart(), NVRAM_BLOCK_MAP_SIGNATURE);
  for (size_t i = 0; i < entries.size(); i++) {
    store_[g.EntryAt((uint32_t)i)] = entries[i].flags;
    PutU32(store_, g.EntryAt((uint32_t)i) + 4, entries[i].dataEnd);
  }
  gap_ = FindNvramGap(store_, g);
  length_ = g.MapStart();
  // With a gap of [0x20000, 0x30000) in six 64 KiB blocks, the map starts at 0x5FFCE and 0x4FFCE
  // logical bytes remain. A gap that reaches the map leaves only the part before it.
  if (gap_.usable) length_ = gap_.start + (gap_.end < g.MapStart() ? g.MapStart() - gap_.end : 0);
}

uint32_t NvramStoreWriter::Physical(uint32_t logical) const {
  return gap_.usable && logical >= gap_.start ? logical + (gap_.end - gap_.start) : logical;
}

void NvramStoreWriter::WriteAt(uint32_t logical, const Bytes& bytes) {
  if (!InRange(length_, logical, bytes.size())) throw Error("nvram: bytes past the end of the record area");
  // Mapped byte by byte because a record may straddle the gap.
  for (size_t i = 0; i < bytes.size(); i++) store_[Physical(logical + (uint32_t)i)] = bytes[i];
  next_ = logical + (uint32_t)bytes.size();
}

uint32_t NvramStoreWriter::Place(const NvramRecordSpec& r) {
  Bytes record = EncodeNvramRecord(r);
  // The reader stops at a header that reaches the map, so one more byte must be free.
  uint32_t room = next_ < length_ ? length_ - next_ : 0;
  if (record.size() > room || (g_.MapStart() - Physical(next_)) <= 4)
    throw Error(r.where + ": does not fit: the record takes " + std::to_string(record.size()) + " bytes at logical " +
                Hex(next_) + ", the record area has " + std::to_string(room) + " left");
  uint32_t at = next_;
  WriteAt(at, record);
  return at;
}

Bytes BuildNvramStore(const NvramStoreSpec& spec) {
  NvramStoreWriter w(spec.geometry, spec.map, spec.entries);
  for (const NvramRecordSpec& r : spec.records) w.Place(r);
  return w.Store();
}

}  // namespace fwimage
