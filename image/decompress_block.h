// A block's header: its code count and the three code-length sets, read into tables.
#pragma once

#include "image/decompress.h"
#include "image/decompress_bits.h"

struct BlockTables {
  UINT32 Codes;          // the block's code count; a stored 0 counts 65536
  UINT32 CharBits;       // width of the character-and-length table
  BOOLEAN Matches;       // the character-and-length set codes a match length
};

// Reads the block header at the reader's position and builds the character-and-length and
// position tables. Returns FALSE for a bad table: a count above its set's size, a lone
// symbol outside its set, a length above 16, a zero run past the set, or lengths that are
// no prefix code.
BOOLEAN ReadBlockHeader(DecompressScratch* Scratch, BitReader& Reader, BlockTables* Block);

// The same in two steps: the code count, the extra set and the character-and-length set,
// which read alike in both position-count forms; then the position set in the form that
// Scratch->PositionCountBits names. Each returns FALSE for a bad table as above. A block
// that codes no match (Matches FALSE) never reads its position table, so the set is then
// read and checked but its table is not filled.
BOOLEAN ReadBlockHead(DecompressScratch* Scratch, BitReader& Reader, BlockTables* Block);
BOOLEAN ReadPositionSet(DecompressScratch* Scratch, BitReader& Reader, BOOLEAN Matches);

// The next N bits (1 to 24), with a refill only when the reader holds fewer. Out of line:
// header fields and the extra bits of careful codes are few beside the codes, and a refill
// inlined at each of them would make the code several times larger.
UINT32 ReadFieldBits(BitReader& Reader, UINT32 N);
