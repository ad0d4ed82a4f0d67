#include "image/decompress_table.h"

namespace {

// Counts lengths and sets Start[len] to the first left-aligned 16-bit code of that length.
// Returns the Kraft sum scaled to 65536, or a value no code has for a length above 16.
UINT32 CanonicalStarts(UINT32 SetSize, const UINT8* Lengths, UINT32* Start) {
  UINT32 count[17] = {};
  for (UINT32 i = 0; i < SetSize; ++i) {
    if (Lengths[i] > 16) return 0xFFFFFFFFu;
    count[Lengths[i]]++;
  }
  UINT32 sum = 0;
  for (UINT32 len = 1; len <= 16; ++len) {
    Start[len] = sum;
    sum += count[len] << (16 - len);
  }
  return sum;
}

// Hangs Symbol below the table entry at Root along the code bits past the table's width.
BOOLEAN PlaceInTree(DecompressScratch* s, UINT16* Root, UINT32 Code, UINT32 Length,
                    UINT32 TableBits, UINT32 Symbol, UINT32* Avail) {
  UINT16* link = Root;
  for (UINT32 bit = TableBits; bit < Length; ++bit) {
    if (*link == 0) {
      if (*Avail >= DECOMPRESS_TREE_NODES) return FALSE;
      s->Left[*Avail] = 0;
      s->Right[*Avail] = 0;
      *link = static_cast<UINT16>((*Avail)++);
    }
    UINT32 node = *link;
    link = ((Code >> (15 - bit)) & 1) ? &s->Right[node] : &s->Left[node];
  }
  *link = static_cast<UINT16>(Symbol);
  return TRUE;
}

}  // namespace

void FillSingleSymbol(UINT16* Table, UINT32 Entries, UINT32 Symbol) {
  for (UINT32 i = 0; i < Entries; ++i) Table[i] = static_cast<UINT16>(Symbol);
}

BOOLEAN BuildDecodeTable(DecompressScratch* s, UINT32 SetSize, const UINT8* Lengths, UINT32 TableBits,
                         UINT16* Table) {
  UINT32 start[17];
  UINT32 sum = CanonicalStarts(SetSize, Lengths, start);
  UINT32 entries = 1u << TableBits;
  if (sum == 0) {
    FillSingleSymbol(Table, entries, 0);
    return TRUE;
  }
  if (sum != 65536) return FALSE;
  // Long codes come after all short ones, so their roots fill the table's tail.
  UINT32 shift = 16 - TableBits;
  UINT32 firstLong = TableBits < 16 ? start[TableBits + 1] >> shift : entries;
  for (UINT32 i = firstLong; i < entries; ++i) Table[i] = 0;
  UINT32 avail = SetSize;
  for (UINT32 sym = 0; sym < SetSize; ++sym) {
    UINT32 len = Lengths[sym];
    if (len == 0) continue;
    UINT32 code = start[len];
    start[len] += 1u << (16 - len);
    if (len <= TableBits) {
      UINT16 entry = static_cast<UINT16>(sym | (len << DECOMPRESS_ENTRY_LENGTH_SHIFT));
      for (UINT32 i = code >> shift; i < (code + (1u << (16 - len))) >> shift; ++i) Table[i] = entry;
    } else if (!PlaceInTree(s, &Table[code >> shift], code, len, TableBits, sym, &avail)) {
      return FALSE;
    }
  }
  return TRUE;
}
