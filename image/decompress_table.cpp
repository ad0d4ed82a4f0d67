#include "image/decompress_table.h"

#include "image/decompress_decode.h"

namespace {

struct LengthCounts {
  const UINT32* Count;   // coded symbols of each length
  UINT32 Sum;            // the Kraft sum scaled to 65536
  UINT32 Longest;
};

LengthCounts SumLengths(const CodeLengths& Codes) {
  LengthCounts c = {Codes.PerLength, 0, 0};
  for (UINT32 len = 1; len <= 16; ++len) {
    c.Sum += Codes.PerLength[len] << (16 - len);
    if (Codes.PerLength[len] != 0) c.Longest = len;
  }
  return c;
}

// The coded symbols by length, rising within a length: the order of their canonical
// codes, which then fill the table from its start, one run after another.
void SortByLength(const CodeLengths& Codes, UINT16* Sorted) {
  UINT32 next[17];
  UINT32 at = 0;
  for (UINT32 len = 1; len <= 16; ++len) {
    next[len] = at;
    at += Codes.PerLength[len];
  }
  for (UINT32 k = 0; k < Codes.Count; ++k) {
    UINT32 sym = Codes.Symbols[k];
    Sorted[next[Codes.Lengths[sym]]++] = static_cast<UINT16>(sym);
  }
}

// A fresh tree node with no children, or FALSE when none is left.
BOOLEAN NewNode(DecompressScratch* s, UINT32* Avail, UINT32* Node) {
  if (*Avail >= DECOMPRESS_TREE_NODES) return FALSE;
  s->Left[*Avail] = 0;
  s->Right[*Avail] = 0;
  *Node = (*Avail)++;
  return TRUE;
}

// Hangs Symbol below the table entry at Root along the code bits past the table's width.
// The root entry holds its node as a table entry does; the links hold plain numbers.
BOOLEAN PlaceInTree(DecompressScratch* s, UINT32 SetSize, UINT16* Root, UINT32 Code, UINT32 Length,
                    UINT32 TableBits, UINT32 Symbol, UINT32* Avail) {
  UINT32 node = EntryTreeNode(*Root, SetSize);
  if (*Root == 0) {
    // A complete code never needs the 512th node; the test keeps the entry's field exact.
    if (!NewNode(s, Avail, &node) || node - SetSize >= 512) return FALSE;
    *Root = MakeTreeEntry(node - SetSize);
  }
  for (UINT32 bit = TableBits;; ++bit) {
    UINT16* link = ((Code >> (15 - bit)) & 1) ? &s->Right[node] : &s->Left[node];
    if (bit + 1 == Length) {
      *link = static_cast<UINT16>(Symbol);
      return TRUE;
    }
    if (*link == 0) {
      UINT32 fresh = 0;
      if (!NewNode(s, Avail, &fresh)) return FALSE;
      *link = static_cast<UINT16>(fresh);
    }
    node = *link;
  }
}

// Entries is a power of two, and Table then starts at a multiple of it: runs of a code's
// entries begin at a multiple of their count. Wide runs go 16 bytes a turn. Only the
// shortest codes and single-symbol tables take this path.
DECOMPRESS_RARE_PATH void FillEntries(UINT16* Table, UINT32 Entries, UINT16 Entry) {
  UINT32 pair = Entry | (static_cast<UINT32>(Entry) << 16);
  if (Entries < 8) {
    if (Entries < 2) {
      *Table = Entry;
      return;
    }
    __builtin_memcpy(Table, &pair, 4);
    if (Entries == 4) __builtin_memcpy(Table + 2, &pair, 4);
    return;
  }
  UINT16* end = Table + Entries;
  do {
    __builtin_memcpy(Table, &pair, 4);
    __builtin_memcpy(Table + 2, &pair, 4);
    __builtin_memcpy(Table + 4, &pair, 4);
    __builtin_memcpy(Table + 6, &pair, 4);
    Table += 8;
  } while (Table < end);
}

// The codes up to the table's width, as runs from the table's start. All codes of one
// length take the same number of entries, so each length gets the store that suits it.
// Returns the entries they take.
UINT32 FillShortCodes(UINT16* Table, UINT32 Bits, const UINT16* Sorted, const LengthCounts& c) {
  UINT16* at = Table;
  UINT32 last = c.Longest < Bits ? c.Longest : Bits;
  for (UINT32 len = 1; len <= last; ++len) {
    const UINT16* end = Sorted + c.Count[len];
    UINT32 entries = 1u << (Bits - len);
    if (entries == 1) {
      while (Sorted != end) *at++ = MakeTableEntry(*Sorted++, len);
    } else if (entries == 2) {
      for (; Sorted != end; at += 2) {
        UINT32 pair = MakeTableEntry(*Sorted++, len) * 0x10001u;
        __builtin_memcpy(at, &pair, 4);
      }
    } else {
      for (; Sorted != end; at += entries) FillEntries(at, entries, MakeTableEntry(*Sorted++, len));
    }
  }
  return static_cast<UINT32>(at - Table);
}

}  // namespace

BOOLEAN IsCompleteCode(const CodeLengths& Codes) {
  LengthCounts c = SumLengths(Codes);
  return c.Sum == 0 || c.Sum == 65536;
}

void FillSingleSymbol(UINT16* Table, UINT32 TableBits, UINT32 Symbol) {
  FillEntries(Table, 1u << TableBits, MakeTableEntry(Symbol, 0));
}

BOOLEAN BuildDecodeTable(DecompressScratch* s, UINT32 SetSize, const CodeLengths& Codes, UINT32 MinTableBits,
                         UINT32 MaxTableBits, UINT16* Table, UINT32* TableBits) {
  LengthCounts c = SumLengths(Codes);
  if (c.Sum == 0) {
    FillSingleSymbol(Table, MinTableBits, 0);
    *TableBits = MinTableBits;
    return TRUE;
  }
  if (c.Sum != 65536) return FALSE;
  UINT32 bits = c.Longest < MinTableBits ? MinTableBits : c.Longest > MaxTableBits ? MaxTableBits : c.Longest;
  *TableBits = bits;
  UINT16* sorted = s->Left;  // below SetSize, where no tree node lies
  SortByLength(Codes, sorted);
  UINT32 filled = FillShortCodes(Table, bits, sorted, c);
  UINT32 entries = 1u << bits;
  if (filled == entries) return TRUE;
  // Long codes come after all short ones, so their roots fill the table's tail.
  for (UINT32 i = filled; i < entries; ++i) Table[i] = 0;  // few: long codes are rare
  UINT32 shift = 16 - bits;
  UINT32 code = filled << shift;
  UINT32 avail = SetSize;
  UINT32 k = 0;
  for (UINT32 len = 1; len <= bits; ++len) k += c.Count[len];
  for (; k < Codes.Count; ++k) {
    UINT32 sym = sorted[k];
    UINT32 len = Codes.Lengths[sym];
    if (!PlaceInTree(s, SetSize, &Table[code >> shift], code, len, bits, sym, &avail)) return FALSE;
    code += 1u << (16 - len);
  }
  return TRUE;
}
