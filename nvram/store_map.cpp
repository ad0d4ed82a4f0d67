// Block-map rules: BLOCK_NEXT_IS_GAP outranks BLOCK_IS_GAP; the highest entry wins among
// the first, the lowest among the second. The last entry is never consulted.
#include "nvram/store_map.h"

namespace nvram {

namespace {

UINT8 EntryFlags(const StoreView& s, UINT32 i) { return s.Base[MapEntry(s.BlockCount, s.BlockSize, i)]; }

UINT32 EntryDataEnd(const StoreView& s, UINT32 i) {
  return ReadLe32(s.Base + MapEntry(s.BlockCount, s.BlockSize, i) + NVRAM_MAP_DATA_END);
}

GapDeclaration Block(GapRule rule, UINT32 entry, UINT32 block, UINT32 blockSize) {
  return {rule, entry, block * blockSize, (block + 1) * blockSize};
}

}  // namespace

StoreView FlashStore() {
  return {reinterpret_cast<const UINT8*>((UINTN)NVRAM_STORE_BASE), NVRAM_BLOCK_COUNT, NVRAM_BLOCK_SIZE};
}

bool GeometryValid(const StoreView& Store) {
  const UINT32 n = Store.BlockCount, b = Store.BlockSize;
  if (Store.Base == nullptr || n < 2 || n > 256 || b > 0x01000000u) return false;
  if (b <= NVRAM_MAP_ENTRY_SIZE * n + 2) return false;
  // The product needs 64 bits: 256 blocks of 0x01000000 bytes make 2^32, which would wrap to 0 and
  // pass.
  return (UINT64)n * b <= 0x40000000u;
}

bool MapInForce(const StoreView& Store) { return ReadLe16(Store.Base + MapStart(Store)) == NVRAM_BLOCK_MAP_SIGNATURE; }

GapDeclaration DeclaredGap(const StoreView& Store) {
  const UINT32 n = Store.BlockCount, b = Store.BlockSize;
  if (!MapInForce(Store)) return {GapRule::None, 0, 0, 0};
  // The test precedes the decrement, so entries n - 2 down to 0 are read: 4 to 0 for six blocks. A
  // flag on entry 4 makes block 5 the gap, from 0x50000 to 0x60000 with 64 KiB blocks.
  for (UINT32 i = n - 1; i-- > 0;) {
    if (EntryFlags(Store, i) & BLOCK_NEXT_IS_GAP) return Block(GapRule::NextIsGap, i, i + 1, b);
  }
  if (EntryFlags(Store, 0) & BLOCK_IS_GAP) return Block(GapRule::FirstBlock, 0, 0, b);
  for (UINT32 k = 1; k <= n - 2; ++k) {
    // This gap starts where the previous block's data ends, not at a block boundary. With 64 KiB
    // blocks, a flag on entry 2 and a DataEnd of 0x18000 in entry 1 give a gap from 0x18000 to
    // 0x30000.
    if (EntryFlags(Store, k) & BLOCK_IS_GAP) return {GapRule::IsGap, k, EntryDataEnd(Store, k - 1), (k + 1) * b};
  }
  return {GapRule::None, 0, 0, 0};
}

bool GapUsable(const StoreView& Store, const GapDeclaration& Gap) {
  return Gap.Rule != GapRule::None && Gap.Start < Gap.End && Gap.Start < MapStart(Store);
}

}  // namespace nvram
