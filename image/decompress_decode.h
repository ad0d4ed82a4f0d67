// Symbol decoding through the tables that BuildDecodeTable makes. The reader must hold at
// least 16 valid bits.
#pragma once

#include "image/decompress_bits.h"
#include "image/decompress_table.h"

// Follows the code bits past the table's width down to a leaf. A complete prefix code
// reaches one within 16 bits; the mask bounds the walk all the same.
inline UINT32 WalkTree(const DecompressScratch* s, UINT32 Node, UINT32 SetSize, UINT32 Bits,
                       UINT32 TableBits) {
  UINT32 mask = 1u << (31 - TableBits);
  while (Node >= SetSize && mask != 0) {
    Node = (Bits & mask) ? s->Right[Node] : s->Left[Node];
    mask >>= 1;
  }
  return Node < SetSize ? Node : 0;
}

inline UINT32 DecodeChar(const DecompressScratch* s, BitReader& r) {
  UINT32 entry = s->CharTable[r.Buffer >> (32 - DECOMPRESS_CHAR_TABLE_BITS)];
  UINT32 sym = entry & DECOMPRESS_ENTRY_SYMBOL_MASK;
  if (sym < DECOMPRESS_CHAR_SET) {
    Consume(r, entry >> DECOMPRESS_ENTRY_LENGTH_SHIFT);
    return sym;
  }
  sym = WalkTree(s, sym, DECOMPRESS_CHAR_SET, r.Buffer, DECOMPRESS_CHAR_TABLE_BITS);
  Consume(r, s->CharLengths[sym]);
  return sym;
}

// The extra set or the position set, whichever SmallTable holds.
inline UINT32 DecodeSmall(const DecompressScratch* s, BitReader& r, UINT32 SetSize) {
  UINT32 entry = s->SmallTable[r.Buffer >> (32 - DECOMPRESS_SMALL_TABLE_BITS)];
  UINT32 sym = entry & DECOMPRESS_ENTRY_SYMBOL_MASK;
  if (sym < SetSize) {
    Consume(r, entry >> DECOMPRESS_ENTRY_LENGTH_SHIFT);
    return sym;
  }
  sym = WalkTree(s, sym, SetSize, r.Buffer, DECOMPRESS_SMALL_TABLE_BITS);
  Consume(r, s->SmallLengths[sym]);
  return sym;
}
