// Symbol decoding through the tables that BuildDecodeTable makes. The reader must hold at
// least 16 valid bits.
#pragma once

#include "image/decompress_bits.h"
#include "image/decompress_table.h"

// Follows the code bits past the table's width down to a leaf. A complete prefix code
// reaches one within 16 bits; the mask bounds the walk all the same.
inline UINT32 WalkTree(const DecompressScratch* s, UINT32 Node, UINT32 SetSize, BitWord Bits,
                       UINT32 TableBits) {
  BitWord mask = static_cast<BitWord>(1) << (DECOMPRESS_WORD_BITS - 1 - TableBits);
  while (Node >= SetSize && mask != 0) {
    Node = (Bits & mask) ? s->Right[Node] : s->Left[Node];
    mask >>= 1;
  }
  return Node < SetSize ? Node : 0;
}

// For rare paths and those off the main decoding loop: out of line in a build for size
// (the firmware's), where one copy serves every caller, and inline in a build for speed.
#if defined(__OPTIMIZE_SIZE__)
#define DECOMPRESS_RARE_PATH __attribute__((noinline))
#else
#define DECOMPRESS_RARE_PATH __attribute__((always_inline))
#endif

// The same for the tree entry Entry of a set's table: long codes are rare.
inline DECOMPRESS_RARE_PATH UINT32 WalkLongCode(const DecompressScratch* s, UINT32 Entry, UINT32 SetSize, BitWord Bits,
                                                UINT32 TableBits) {
  return WalkTree(s, EntryTreeNode(Entry, SetSize), SetSize, Bits, TableBits);
}

// The reader refilled, as a new value: taken and given by value, so that a caller's
// reader can stay in registers where the refill is out of line.
inline DECOMPRESS_RARE_PATH BitReader Refilled(BitReader r) {
  Refill(r);
  return r;
}

// Takes a symbol's table entry's code length. The x86 shift masks its count to the word's
// width, and bits 5 and 6 of the entry are clear, so the entry itself is the shift count: the length goes
// straight from the table load to the shift, a step shorter on the decoder's critical path
// than the masked form that the compiler would otherwise make of it.
inline void ConsumeEntry(BitReader& r, UINT32 Entry) {
#if defined(__i386__) || defined(__x86_64__)
  __asm__("shl %%cl, %0" : "+r"(r.Buffer) : "c"(Entry) : "cc");
#else
  r.Buffer <<= Entry & (DECOMPRESS_WORD_BITS - 1);
#endif
  r.Count -= Entry & DECOMPRESS_ENTRY_LENGTH;
}

// One code from Table, 2^TableBits entries wide, whose long codes hang in trees and whose
// lengths are Lengths.
inline UINT32 DecodeSymbol(const DecompressScratch* s, BitReader& r, const UINT16* Table, UINT32 TableBits,
                           UINT32 SetSize, const UINT8* Lengths) {
  UINT32 entry = Table[PeekBits(r, TableBits)];
  if ((entry & DECOMPRESS_ENTRY_TREE) == 0) [[likely]] {
    ConsumeEntry(r, entry);
    return EntrySymbol(entry);
  }
  UINT32 sym = WalkLongCode(s, entry, SetSize, r.Buffer, TableBits);
  Consume(r, Lengths[sym]);
  return sym;
}

inline UINT32 DecodeChar(const DecompressScratch* s, BitReader& r, UINT32 TableBits) {
  return DecodeSymbol(s, r, s->CharTable, TableBits, DECOMPRESS_CHAR_SET, s->CharLengths);
}

// The position set, whose table is always at full width.
inline UINT32 DecodeSmall(const DecompressScratch* s, BitReader& r, UINT32 SetSize) {
  return DecodeSymbol(s, r, s->SmallTable, DECOMPRESS_SMALL_TABLE_BITS, SetSize, s->SmallLengths);
}

// The extra set, from a table of 2^TableBits entries. Its symbols are below 256, so an
// entry's high byte is the symbol.
inline UINT32 DecodeExtra(const DecompressScratch* s, BitReader& r, UINT32 TableBits) {
  UINT32 entry = s->SmallTable[PeekBits(r, TableBits)];
  if ((entry & DECOMPRESS_ENTRY_TREE) == 0) [[likely]] {
    ConsumeEntry(r, entry);
    return entry >> 8;
  }
  UINT32 sym = WalkLongCode(s, entry, DECOMPRESS_EXTRA_SET, r.Buffer, TableBits);
  Consume(r, s->SmallLengths[sym]);
  return sym;
}
