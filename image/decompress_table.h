// Canonical Huffman decoding tables: a direct table for codes up to its width and trees
// of left and right links behind it for longer ones. The table is only as wide as the
// set's longest code (up to a limit), so a small block fills a small table.
#pragma once

#include "image/decompress.h"

// Table entries: the code length in the low bits, the symbol (or, at or above the set
// size, a tree node) above it. Bit 5 stays clear, so an entry can serve as a shift count
// that the processor masks to the word's width. A complete code of N symbols needs at
// most N - 1 tree nodes, so node numbers stay below 1024.
#define DECOMPRESS_ENTRY_SYMBOL_SHIFT 6u

inline UINT16 MakeTableEntry(UINT32 Symbol, UINT32 Length) {
  return static_cast<UINT16>((Symbol << DECOMPRESS_ENTRY_SYMBOL_SHIFT) | Length);
}

// Builds Table for SetSize symbols from Lengths (each at most 16), of which the CodedCount
// symbols in Coded, in rising order, are those with a nonzero length; Coded must not lie
// in Table or in the tree links at or above SetSize. The table is
// 2^*TableBits entries, *TableBits the longest code length clamped to
// MinTableBits..MaxTableBits (MinTableBits at least 1).
// Tree nodes are numbered from SetSize up. Returns FALSE for lengths that do not form a
// complete prefix code (the sum of 2^(16 - length) over coded symbols is not exactly
// 65536) or would need more than DECOMPRESS_TREE_NODES nodes; no lengths at all give a
// table whose every entry is symbol 0 with no bits, as does FillSingleSymbol.
BOOLEAN BuildDecodeTable(DecompressScratch* Scratch, UINT32 SetSize, const UINT8* Lengths, const UINT16* Coded,
                         UINT32 CodedCount, UINT32 MinTableBits, UINT32 MaxTableBits, UINT16* Table,
                         UINT32* TableBits);

// A table of 2^TableBits entries in which every code is Symbol and takes no bits.
void FillSingleSymbol(UINT16* Table, UINT32 TableBits, UINT32 Symbol);
