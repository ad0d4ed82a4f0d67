#include "image/decompress_table.h"

namespace {

// Counts lengths and sets Start[len] to the first left-aligned 16-bit code of that length.
// Returns the Kraft sum scaled to 65536, or a value no code has for a length above 16.
UINT32 CanonicalStarts(UINT32 SetSize, const UINT8* Lengths, UINT32* Start) {
  UINT32 count[17] = {};
  for (UINT32 i = 0; i < SetSize; ++i) {
    UINT32 len = Lengths[i];
    if (len == 0) continue;  // most lengths; counting them would chain on one counter
    if (len > 16) return 0xFFFFFFFFu;
    count[len]++;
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

// Entries is 1 or even, and Table is then 4-byte aligned: runs of a code's entries start
// at a multiple of their length.
void FillEntries(UINT16* Table, UINT32 Entries, UINT16 Entry) {
  if (Entries == 1) {
    *Table = Entry;
    return;
  }
  UINT32 pair = Entry | (static_cast<UINT32>(Entry) << 16);
  UINT16* end = Table + Entries;
  do {
    __builtin_memcpy(Table, &pair, 4);
    Table += 2;
  } while (Table < end);
}

void FillSingleSymbol(UINT16* Table, UINT32 Entries, UINT32 Symbol) {
  FillEntries(Table, Entries, static_cast<UINT16>(Symbol));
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
  for (UINT32 i = firstLong; i < entries; ++i) Table[i] = 0;  // few: long codes are rare
  UINT32 avail = SetSize;
  for (UINT32 sym = 0; sym < SetSize; ++sym) {
    UINT32 len = Lengths[sym];
    if (len == 0) continue;
    UINT32 code = start[len];
    start[len] += 1u << (16 - len);
    if (len <= TableBits) {
      UINT16 entry = static_cast<UINT16>(sym | (len << DECOMPRESS_ENTRY_LENGTH_SHIFT));
      FillEntries(&Table[code >> shift], 1u << (TableBits - len), entry);
    } else if (!PlaceInTree(s, &Table[code >> shift], code, len, TableBits, sym, &avail)) {
      return FALSE;
    }
  }
  return TRUE;
}
