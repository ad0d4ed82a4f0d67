#include "image/decompress_table.h"

namespace {

struct CodeStarts {
  UINT32 Start[17];   // first left-aligned 16-bit code of each length
  UINT32 Sum;         // the Kraft sum scaled to 65536; no code has 0xFFFFFFFF
  UINT32 Longest;
};

// Counts the coded symbols' lengths and assigns each length its first canonical code.
// Only coded symbols are visited: a test for zero lengths among all would mispredict.
void CanonicalStarts(const UINT8* Lengths, const UINT16* Coded, UINT32 CodedCount, CodeStarts* c) {
  UINT32 count[17] = {};
  for (UINT32 k = 0; k < CodedCount; ++k) {
    UINT32 len = Lengths[Coded[k]];
    if (len > 16) {
      c->Sum = 0xFFFFFFFFu;
      return;
    }
    count[len]++;
  }
  UINT32 sum = 0;
  c->Longest = 0;
  for (UINT32 len = 1; len <= 16; ++len) {
    c->Start[len] = sum;
    sum += count[len] << (16 - len);
    if (count[len] != 0) c->Longest = len;
  }
  c->Sum = sum;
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
// entries begin at a multiple of their count. Wide runs go a machine word at a time.
void FillEntries(UINT16* Table, UINT32 Entries, UINT16 Entry) {
  if (Entries < 2) {
    *Table = Entry;
    return;
  }
  UINT32 pair = Entry | (static_cast<UINT32>(Entry) << 16);
  UINT16* end = Table + Entries;
  if (Entries < 4) {
    __builtin_memcpy(Table, &pair, 4);
    return;
  }
  UINT64 quad = pair | (static_cast<UINT64>(pair) << 32);
  do {
    __builtin_memcpy(Table, &quad, 8);
    Table += 4;
  } while (Table < end);
}

}  // namespace

void FillSingleSymbol(UINT16* Table, UINT32 TableBits, UINT32 Symbol) {
  FillEntries(Table, 1u << TableBits, MakeTableEntry(Symbol, 0));
}

BOOLEAN BuildDecodeTable(DecompressScratch* s, UINT32 SetSize, const UINT8* Lengths, const UINT16* Coded,
                         UINT32 CodedCount, UINT32 MinTableBits, UINT32 MaxTableBits, UINT16* Table,
                         UINT32* TableBits) {
  CodeStarts c;
  CanonicalStarts(Lengths, Coded, CodedCount, &c);
  if (c.Sum == 0) {
    FillSingleSymbol(Table, MinTableBits, 0);
    *TableBits = MinTableBits;
    return TRUE;
  }
  if (c.Sum != 65536) return FALSE;
  UINT32 bits = c.Longest < MinTableBits ? MinTableBits : c.Longest > MaxTableBits ? MaxTableBits : c.Longest;
  *TableBits = bits;
  UINT32 entries = 1u << bits;
  // Long codes come after all short ones, so their roots fill the table's tail.
  UINT32 shift = 16 - bits;
  UINT32 firstLong = bits < 16 ? c.Start[bits + 1] >> shift : entries;
  for (UINT32 i = firstLong; i < entries; ++i) Table[i] = 0;  // few: long codes are rare
  UINT32 avail = SetSize;
  for (UINT32 k = 0; k < CodedCount; ++k) {
    UINT32 sym = Coded[k];
    UINT32 len = Lengths[sym];
    UINT32 code = c.Start[len];
    c.Start[len] += 1u << (16 - len);
    if (len <= bits) {
      FillEntries(&Table[code >> shift], 1u << (bits - len), MakeTableEntry(sym, len));
    } else if (!PlaceInTree(s, SetSize, &Table[code >> shift], code, len, bits, sym, &avail)) {
      return FALSE;
    }
  }
  return TRUE;
}
