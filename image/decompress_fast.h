// The decoder's fast loop: no bounds test per refill while the input has room.
#pragma once

#include "image/decompress.h"
#include "image/decompress_bits.h"

struct DecodeCursor {
  BitReader Bits;
  UINT8* Start;
  UINT8* Next;
  UINT8* End;
  UINT32 CodesLeft;      // codes left in the current block
  UINT32 CharBits;       // the width of the block's character-and-length table
};

// Decodes codes of the current block while at least DECOMPRESS_FAST_INPUT coded bytes
// remain, so that no refill needs its bounds test; a match near the output's end is
// trimmed to the room left. Returns FALSE when a match reaches before the output's start;
// the cursor's output then stops at that match.
BOOLEAN DecodeFast(const DecompressScratch* Scratch, DecodeCursor* Cursor);

// Coded bytes one turn of the fast loop may take: at most four word refills, each of
// fewer bytes than a word, with a whole word still readable at the last.
#define DECOMPRESS_FAST_INPUT (5u * sizeof(BitWord))
