// The processor's 4-level translation, read back from the live page tables, and the whole
// tree compared with the identity map the hand-off promises.
#pragma once

#include "pi/base.h"

namespace dxe {

struct Translation {
  bool Present;
  UINT64 Physical;
  UINT64 PageSize;
  UINT64 Tables[4];  // the table pages read on the way (PML4 first); 0 past the leaf
};

// Walks the tables at Cr3 for Linear. Tables are identity-mapped, so their physical
// addresses can be read directly.
Translation TranslateLinear(UINT64 Cr3, UINT64 Linear);

// The map the builder promises: everything below 2^Width one to one, in 4 KiB pages below
// 2 MiB, 2 MiB pages up to 4 GiB and, with OneGbPages, 1 GiB pages above; nothing above
// 2^Width. Pointer entries and 4 KiB leaves carry exactly Present and Read/Write, large leaves
// Page Size as well (the processor may add Accessed and Dirty); an entry for nothing is 0.
// Every table lies in [BlockBase, BlockBase + BlockLength).
struct IdentityMapPromise {
  UINT64 Cr3;
  UINT32 Width;
  bool OneGbPages;
  UINT64 BlockBase;
  UINT64 BlockLength;
};

// The first entry that breaks the promise, and how many do.
struct TableWalk {
  UINT32 Tables;   // table pages walked
  UINT64 Entries;  // entries compared
  UINT64 Wrong;
  UINT32 Level;    // of the first wrong entry: 0 = PML4 ... 3 = page table
  UINT64 Table;    // the table holding it
  UINT32 Index;
  UINT64 Linear;   // the first address the entry maps
  UINT64 Found;
  UINT64 Due;      // for a pointer: 0 (it must lead to a table in the block, flags 0x003)
  const char* Why;
};

// Compares every entry of the tree at Promise.Cr3 with Promise.
TableWalk CompareIdentityMap(const IdentityMapPromise& Promise);

}  // namespace dxe
