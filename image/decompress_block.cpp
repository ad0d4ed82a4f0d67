#include "image/decompress_block.h"

#include "image/decompress_decode.h"
#include "image/decompress_table.h"

namespace {

// 3 bits; 7 continues with one more for every 1 bit up to a 0 bit.
BOOLEAN ReadSmallLength(BitReader& r, UINT8* Length) {
  UINT32 len = ReadFieldBits(r, 3);
  if (len == 7) {
    while (ReadFieldBits(r, 1) == 1) {
      if (++len > 16) return FALSE;
    }
  }
  *Length = static_cast<UINT8>(len);
  return TRUE;
}

// The extra set (ZeroRunAfter 3) or the position set (no zero run) into SmallTable. The
// position set's table is always 2^8 entries wide, so that the decoding shift is fixed
// (MinTableBits 8); the extra set's, which only the block header reads, is only as wide
// as its longest code. Only the listed symbols' lengths are written and ever read.
BOOLEAN ReadSmallSet(DecompressScratch* s, BitReader& r, UINT32 SetSize, UINT32 CountBits, UINT32 ZeroRunAfter,
                     UINT32 MinTableBits, BOOLEAN Fill, UINT32* TableBits) {
  UINT32 n = ReadFieldBits(r, CountBits);
  *TableBits = MinTableBits;
  if (n == 0) {
    UINT32 only = ReadFieldBits(r, CountBits);
    if (only >= SetSize) return FALSE;
    if (Fill) FillSingleSymbol(s->SmallTable, MinTableBits, only);
    return TRUE;
  }
  if (n > SetSize) return FALSE;
  UINT16 coded[DECOMPRESS_POSITION_SET];
  CodeLengths codes = {s->SmallLengths, coded, 0, {}};
  for (UINT32 i = 0; i < n;) {
    if (!ReadSmallLength(r, &s->SmallLengths[i])) return FALSE;
    UINT32 len = s->SmallLengths[i];
    if (len != 0) {
      coded[codes.Count++] = static_cast<UINT16>(i);
      codes.PerLength[len]++;
    }
    if (++i == ZeroRunAfter) {
      // The zeros may reach past the count; those symbols are not coded either way.
      i += ReadFieldBits(r, 2);
    }
  }
  if (!Fill) return IsCompleteCode(codes);
  return BuildDecodeTable(s, SetSize, codes, MinTableBits, DECOMPRESS_SMALL_TABLE_BITS, s->SmallTable, TableBits);
}

// Lengths 0 to N-1 through the extra set, each code adding zeros or one length; the
// rest stay zero. The reader is a copy whose address no call takes, so that it stays in
// registers, and the run lengths' bits are read in place for the same reason.
// The symbols given a length are listed and counted as they are read, so that the table
// build never scans the zeros. The list goes to List, which Codes then names.
BOOLEAN ReadCharLengths(DecompressScratch* s, BitReader& Reader, UINT32 ExtraBits, UINT32 n, UINT16* List,
                        CodeLengths* Codes) {
  BitReader r = Reader;
  UINT32 listed = 0;
  BOOLEAN ok = TRUE;
  for (UINT32 i = 0; i < n;) {
    // A code of the extra set takes at most 16 bits: a refill leaves room for more than one.
    if (r.Count < 16) Refill(r);
    UINT32 c = DecodeExtra(s, r, ExtraBits);
    if (c >= 3) {
      List[listed++] = static_cast<UINT16>(i);
      s->CharLengths[i++] = static_cast<UINT8>(c - 2);
      Codes->PerLength[c - 2]++;
      continue;
    }
    UINT32 run = 1;
    if (c != 0) {
      UINT32 bits = c == 1 ? 4 : 9;
      if (r.Count < bits) r = Refilled(r);
      run = PeekBits(r, bits) + (c == 1 ? 3 : 20);
      Consume(r, bits);
    }
    if (run > DECOMPRESS_CHAR_SET - i) {
      ok = FALSE;
      break;
    }
    // The skipped lengths are left as they are: only the listed symbols' lengths are ever
    // read, by the table build and by the tree walk, which reaches listed symbols only.
    i += run;
  }
  Codes->Count = listed;
  Reader = r;
  return ok;
}

// The character-and-length table only as wide as the block's longest code: a small
// block's table is then quick to fill.
BOOLEAN ReadCharSet(DecompressScratch* s, BitReader& Reader, UINT32 ExtraBits, BlockTables* Block) {
  BitReader r = Reader;  // a local copy, which the length stores cannot alias
  UINT32 n = ReadFieldBits(r, 9);
  BOOLEAN ok;
  if (n == 0) {
    UINT32 only = ReadFieldBits(r, 9);
    ok = only < DECOMPRESS_CHAR_SET;
    if (ok) FillSingleSymbol(s->CharTable, 1, only);
    Block->CharBits = 1;
    Block->Matches = only >= 256;
  } else {
    // The list is gathered in the character table's tail, which nothing reads while the
    // lengths come in and which the table build reads before it writes the table.
    UINT16* list = s->CharTable + (1u << DECOMPRESS_CHAR_TABLE_BITS) - DECOMPRESS_CHAR_SET;
    CodeLengths codes = {s->CharLengths, list, 0, {}};
    ok = n <= DECOMPRESS_CHAR_SET && ReadCharLengths(s, r, ExtraBits, n, list, &codes);
    // The list rises, so its last symbol tells whether any match length is coded.
    Block->Matches = ok && codes.Count != 0 && list[codes.Count - 1] >= 256;
    ok = ok && BuildDecodeTable(s, DECOMPRESS_CHAR_SET, codes, 1, DECOMPRESS_CHAR_TABLE_BITS, s->CharTable,
                                &Block->CharBits);
  }
  Reader = r;
  return ok;
}

}  // namespace

__attribute__((noinline)) UINT32 ReadFieldBits(BitReader& r, UINT32 n) {
  if (r.Count < n) Refill(r);
  UINT32 v = PeekBits(r, n);
  Consume(r, n);
  return v;
}

BOOLEAN ReadBlockHead(DecompressScratch* s, BitReader& r, BlockTables* Block) {
  UINT32 count = ReadFieldBits(r, 16);
  Block->Codes = count == 0 ? 65536u : count;
  UINT32 extraBits = 0;
  if (!ReadSmallSet(s, r, DECOMPRESS_EXTRA_SET, 5, 3, 1, TRUE, &extraBits)) return FALSE;
  return ReadCharSet(s, r, extraBits, Block);
}

BOOLEAN ReadPositionSet(DecompressScratch* s, BitReader& r, BOOLEAN Matches) {
  UINT32 bits = 0;
  return ReadSmallSet(s, r, DECOMPRESS_POSITION_SET, s->PositionCountBits, 0, DECOMPRESS_SMALL_TABLE_BITS, Matches,
                      &bits);
}

BOOLEAN ReadBlockHeader(DecompressScratch* s, BitReader& r, BlockTables* Block) {
  return ReadBlockHead(s, r, Block) && ReadPositionSet(s, r, Block->Matches);
}
