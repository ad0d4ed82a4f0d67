// Canonical Huffman decoding tables: a direct table for codes up to its width and trees
// of left and right links behind it for longer ones.
#pragma once

#include "image/decompress.h"

// Table entries: the symbol (or, at or above the set size, a tree node) in the low bits,
// the code length above it.
#define DECOMPRESS_ENTRY_SYMBOL_MASK 0x7FFu
#define DECOMPRESS_ENTRY_LENGTH_SHIFT 11u

// Builds Table (2^TableBits entries) for SetSize symbols from Lengths (each at most 16).
// Tree nodes are numbered from SetSize up. Returns FALSE for lengths that do not form a
// complete prefix code (the sum of 2^(16 - length) over coded symbols is not exactly
// 65536) or would need more than DECOMPRESS_TREE_NODES nodes; no lengths at all give a
// table whose every entry is symbol 0 with no bits, as does FillSingleSymbol.
BOOLEAN BuildDecodeTable(DecompressScratch* Scratch, UINT32 SetSize, const UINT8* Lengths,
                         UINT32 TableBits, UINT16* Table);

// A table in which every code is Symbol and takes no bits.
void FillSingleSymbol(UINT16* Table, UINT32 Entries, UINT32 Symbol);
