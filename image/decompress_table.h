// Canonical Huffman decoding tables: a direct table for codes up to its width and trees
// of left and right links behind it for longer ones. The table is only as wide as the
// set's longest code (up to a limit), so a small block fills a small table.
#pragma once

#include "image/decompress.h"

// Table entries, 16 bits. The low byte holds the code length in bits 0-4; the high byte
// the symbol when it is below 256. Bit 7 marks a symbol of 256 or more (a match length):
// the high byte then holds the symbol less 256. Bit 6 marks the root of a tree of long
// codes: the high byte and bit 5 hold its node's number less the set's size (a complete
// code of N symbols needs fewer than N nodes, so below 512). A symbol's entry has bits 5
// and 6 clear, so it can serve as a shift count that the processor masks to the word's
// width; a literal's entry is its length plus its byte times 256.
#define DECOMPRESS_ENTRY_MATCH 0x80u
#define DECOMPRESS_ENTRY_TREE 0x40u
#define DECOMPRESS_ENTRY_LENGTH 0x1Fu

// Symbol below 512: its bit 8 becomes the match bit, bit 7, with no branch.
inline UINT16 MakeTableEntry(UINT32 Symbol, UINT32 Length) {
  return static_cast<UINT16>(((Symbol & 0xFF) << 8) | ((Symbol >> 1) & DECOMPRESS_ENTRY_MATCH) | Length);
}

// Index is the node's number less the set's size, below 512.
inline UINT16 MakeTreeEntry(UINT32 Index) {
  return static_cast<UINT16>(((Index & 0xFF) << 8) | DECOMPRESS_ENTRY_TREE | ((Index >> 8) << 5));
}

inline UINT32 EntrySymbol(UINT32 Entry) { return (Entry >> 8) + ((Entry & DECOMPRESS_ENTRY_MATCH) << 1); }

inline UINT32 EntryTreeNode(UINT32 Entry, UINT32 SetSize) {
  return SetSize + ((Entry >> 8) | ((Entry & 0x20) << 3));
}

// A set's code lengths as its header gives them: the symbols with a length, listed in
// rising order, and how many have each length, both gathered as the lengths are read.
struct CodeLengths {
  const UINT8* Lengths;    // by symbol, each 1 to 16; only the listed symbols' are read
  const UINT16* Symbols;   // the symbols with a length, rising
  UINT32 Count;
  UINT32 PerLength[17];    // listed symbols of each length; [0] is not used
};

// Builds Table for SetSize symbols from Codes. Codes.Symbols may lie in Table, which is
// written only once the list has been read, but not in the left links, whose first
// Codes.Count entries take the symbols sorted by length. The table is 2^*TableBits
// entries, *TableBits the longest code length clamped to MinTableBits..MaxTableBits
// (MinTableBits at least 1).
// Tree nodes are numbered from SetSize up. Returns FALSE for lengths that do not form a
// complete prefix code (the sum of 2^(16 - length) over coded symbols is not exactly
// 65536) or would need more than DECOMPRESS_TREE_NODES nodes; no lengths at all give a
// table whose every entry is symbol 0 with no bits, as does FillSingleSymbol.
BOOLEAN BuildDecodeTable(DecompressScratch* Scratch, UINT32 SetSize, const CodeLengths& Codes, UINT32 MinTableBits,
                         UINT32 MaxTableBits, UINT16* Table, UINT32* TableBits);

// TRUE when the lengths are no lengths at all or a complete prefix code, as
// BuildDecodeTable requires, for a set whose trees cannot run out of nodes (up to 31
// symbols); nothing is written.
BOOLEAN IsCompleteCode(const CodeLengths& Codes);

// A table of 2^TableBits entries in which every code is Symbol and takes no bits.
void FillSingleSymbol(UINT16* Table, UINT32 TableBits, UINT32 Symbol);
