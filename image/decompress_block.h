// A block's header: its code count and the three code-length sets, read into tables.
#pragma once

#include "image/decompress.h"
#include "image/decompress_bits.h"

struct BlockTables {
  UINT32 Codes;          // the block's code count; a stored 0 counts 65536
  UINT32 CharBits;       // width of the character-and-length table
};

// Reads the block header at the reader's position and builds the character-and-length and
// position tables. Returns FALSE for a bad table: a count above its set's size, a lone
// symbol outside its set, a length above 16, a zero run past the set, or lengths that are
// no prefix code.
BOOLEAN ReadBlockHeader(DecompressScratch* Scratch, BitReader& Reader, BlockTables* Block);

// The same in two steps: the code count, the extra set and the character-and-length set,
// which read alike in both position-count forms; then the position set in the form that
// Scratch->PositionCountBits names. Each returns FALSE for a bad table as above.
BOOLEAN ReadBlockHead(DecompressScratch* Scratch, BitReader& Reader, BlockTables* Block);
BOOLEAN ReadPositionSet(DecompressScratch* Scratch, BitReader& Reader);
