// The store as a byte range, its block map and the gap the map declares.
#pragma once

#include "nvram/store_format.h"

namespace nvram {

// A store laid out in memory: its first byte and its geometry. The range is
// BlockCount * BlockSize bytes long; nothing outside it is read.
struct StoreView {
  const UINT8* Base;
  UINT32 BlockCount;
  UINT32 BlockSize;
};

// The board's store at its fixed address.
StoreView FlashStore();

// A geometry the reader can work with: at least two blocks (the map rules consult entry
// BlockCount - 2), the whole map inside the last block, and a size well inside 32 bits.
bool GeometryValid(const StoreView& Store);

// The physical offset where the record area ends and the map's signature lies.
inline UINT32 MapStart(const StoreView& Store) { return MapStart(Store.BlockCount, Store.BlockSize); }

// One unaligned load each: the store is little-endian, as is every processor this reads on.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the store's fields are read as native words");
inline UINT32 ReadLe16(const UINT8* p) {
  UINT16 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
inline UINT32 ReadLe32(const UINT8* p) {
  UINT32 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// The map is in force only while its signature is there.
bool MapInForce(const StoreView& Store);

// Which rule of the map produced the gap; Entry is the map entry that did.
enum class GapRule : UINT8 { None, NextIsGap, FirstBlock, IsGap };

struct GapDeclaration {
  GapRule Rule;
  UINT32 Entry;
  UINT32 Start;  // physical, first byte of the gap
  UINT32 End;    // physical, first byte after it
};

// The gap as the map's flags declare it, before any check of its bounds.
GapDeclaration DeclaredGap(const StoreView& Store);

// A declared gap is stepped over only when it has positive length and starts inside the
// record area; a DataEnd at or past the end of the gap's block gives neither, and such a
// gap is ignored rather than letting the mapping run backwards or outside the store.
bool GapUsable(const StoreView& Store, const GapDeclaration& Gap);

}  // namespace nvram
