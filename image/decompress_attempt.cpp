#include "image/decompress_attempt.h"

#include "image/decompress_bits.h"
#include "image/decompress_block.h"
#include "image/decompress_decode.h"
#include "image/decompress_fast.h"

namespace {

// N bits (1 to 16). A build for speed reads them in place, so that the careful loop's
// reader, whose address no call then takes, stays in registers; a build for size keeps
// the one out-of-line field reader.
inline UINT32 TakeBits(BitReader& r, UINT32 n) {
#if defined(__OPTIMIZE_SIZE__)
  return ReadFieldBits(r, n);
#else
  if (r.Count < n) Refill(r);
  UINT32 v = PeekBits(r, n);
  Consume(r, n);
  return v;
#endif
}

// The distance a position code stands for: the code itself up to 1, else 2^(p-1) plus
// p-1 more bits. Returns the byte distance back from the output position (distance + 1).
inline UINT32 DecodeDistance(const DecompressScratch* s, BitReader& r) {
  if (r.Count < 16) r = Refilled(r);  // a position code takes at most 16 bits
  UINT32 p = DecodeSmall(s, r, DECOMPRESS_POSITION_SET);
  if (p <= 1) return p + 1;
  UINT32 n = p - 1;  // up to 29 bits, which a hostile stream may ask for: in two parts
  UINT32 high = 0;
  if (n > 16) {
    high = TakeBits(r, n - 16) << 16;
    n = 16;
  }
  return (1u << (p - 1)) + (high | TakeBits(r, n)) + 1;
}

void SaveState(DecompressScratch* s, const DecodeCursor& c) {
  s->OutputPosition = static_cast<UINT32>(c.Next - c.Start);
  s->InputPosition = static_cast<UINT32>(c.Bits.Next - s->SourceStart);
  s->CompressedLeft = static_cast<UINT32>(c.Bits.End - c.Bits.Next);
  s->BitsHeld = static_cast<UINT16>(c.Bits.Count);
  s->BitBuffer = static_cast<UINT32>(c.Bits.Buffer >> (DECOMPRESS_WORD_BITS - 32));
  s->NextByteBuffer = c.Bits.LastWord;
  s->BlockCodesLeft = static_cast<UINT16>(c.CodesLeft);
}

// A match near the output's end: 4-byte words while a word reads only final bytes (a
// distance of 4 or more), a repeated byte for distance 1, then bytes. Room is the output
// left from Out; where it holds the last word whole, that word goes whole too, its bytes
// past the match being written again by the codes that follow.
inline void CopyMatchWords(UINT8* Out, UINT32 Distance, UINT32 Length, UINTN Room) {
  const UINT8* from = Out - Distance;
  UINT32 i = 0;
  if (Distance >= 4) {
    UINT32 words = Room >= ((Length + 3) & ~3u) ? Length + 3 : Length;
    for (; i + 4 <= words; i += 4) {
      UINT32 w;
      __builtin_memcpy(&w, from + i, 4);
      __builtin_memcpy(Out + i, &w, 4);
    }
  } else if (Distance == 1) {
    UINT32 w = *from * 0x01010101u;
    for (; i + 4 <= Length; i += 4) __builtin_memcpy(Out + i, &w, 4);
  }
  for (; i < Length; ++i) Out[i] = from[i];
}

// The rest of the block, or of the output, one code at a time with every bound tested;
// near the end a match is trimmed to the room left. FALSE when a match reaches before the
// output's start; the cursor then stops at that match.
BOOLEAN DecodeCareful(const DecompressScratch* s, DecodeCursor& c) {
  // Locals, so that the byte stores cannot alias the reader's state.
  BitReader r = c.Bits;
  UINT8* out = c.Next;
  UINT8* const end = c.End;
  const UINT32 charBits = c.CharBits;
  UINT32 left = c.CodesLeft;
  BOOLEAN ok = TRUE;
  while (left != 0 && out < end) {
    --left;
    // A code takes at most 16 bits, so a refill often serves two.
    if (r.Count < 16) r = Refilled(r);
#if !defined(__OPTIMIZE_SIZE__)  // a build for size takes every code through DecodeChar
    UINT32 entry = s->CharTable[PeekBits(r, charBits)];
    if ((entry & (DECOMPRESS_ENTRY_MATCH | DECOMPRESS_ENTRY_TREE)) == 0) {  // a literal in the table
      ConsumeEntry(r, entry);
      *out++ = static_cast<UINT8>(entry >> 8);
      continue;
    }
#endif
    UINT32 sym = DecodeChar(s, r, charBits);
    if (sym < 256) {
      *out++ = static_cast<UINT8>(sym);
      continue;
    }
    UINT32 distance = DecodeDistance(s, r);
    if (distance > static_cast<UINTN>(out - c.Start)) {
      ok = FALSE;
      break;
    }
    UINT32 length = sym - 253;
    UINTN room = static_cast<UINTN>(end - out);
    if (length > room) length = static_cast<UINT32>(room);
    CopyMatchWords(out, distance, length, room);
    out += length;
  }
  c.Bits = r;
  c.Next = out;
  c.CodesLeft = left;
  return ok;
}

// Block by block: the header, the fast loop while there is room, then careful codes for
// the rest of the block. The fast loop stops only for too little input or output room,
// which never grows again, so once it has stopped short of a block's end it is not
// tried again within that block. A cursor with codes left continues its block.
BOOLEAN DecodeAll(DecompressScratch* s, DecodeCursor& c) {
  while (c.Next < c.End) {
    if (c.CodesLeft == 0) {
      BitReader r = c.Bits;
      BlockTables block;
      if (!ReadBlockHeader(s, r, &block)) return FALSE;
      c.Bits = r;
      c.CodesLeft = block.Codes;
      c.CharBits = block.CharBits;
    }
    if (!DecodeFast(s, &c) || !DecodeCareful(s, c)) return FALSE;
  }
  return TRUE;
}

// Nothing of the work area is cleared: every table and length a block reads is written by
// its own header first. Out of line, as is the end: each is called from two places, once
// per attempt.
__attribute__((noinline)) DecodeCursor StartAttempt(DecompressScratch* s, const UINT8* Coded, UINT32 CodedSize, UINT8* Destination,
                          UINT32 DestinationSize, UINT8 PositionCountBits) {
  s->SourceStart = Coded;
  s->DestinationStart = Destination;
  s->CompressedLeft = CodedSize;
  s->UncompressedSize = DestinationSize;
  s->PositionCountBits = PositionCountBits;
  s->BadTable = 0;
  DecodeCursor c = {{0, 0, Coded, Coded + CodedSize, 0}, Destination, Destination, Destination + DestinationSize, 0, 1};
  Refill(c.Bits);
  return c;
}

__attribute__((noinline)) UINT16 EndAttempt(DecompressScratch* s, const DecodeCursor& c, BOOLEAN Decoded) {
  s->BadTable = Decoded ? 0 : 1;
  SaveState(s, c);
  return s->BadTable;
}

// The rest of the stream in one form, from the first block's position set on.
BOOLEAN DecodeFromPositions(DecompressScratch* s, DecodeCursor& c, const BitReader& AtPositions,
                            const BlockTables& First, BOOLEAN* PositionsBad) {
  BitReader r = AtPositions;
  *PositionsBad = !ReadPositionSet(s, r, First.Matches);
  if (*PositionsBad) return FALSE;
  c.Bits = r;
  c.CodesLeft = First.Codes;
  c.CharBits = First.CharBits;
  return DecodeAll(s, c);
}

}  // namespace

UINT16 RunDecodeAttempt(DecompressScratch* s, const UINT8* Coded, UINT32 CodedSize, UINT8* Destination,
                        UINT32 DestinationSize, UINT8 PositionCountBits) {
  DecodeCursor c = StartAttempt(s, Coded, CodedSize, Destination, DestinationSize, PositionCountBits);
  return EndAttempt(s, c, DecodeAll(s, c));
}

// Both forms read the first block alike up to its position set. A 5-bit attempt that
// fails there has written nothing, and a 4-bit attempt would read the same bits into the
// same tables up to that point, so the 4-bit form goes on from there. An attempt that
// fails later has changed the tables and the output: the 4-bit form then starts anew, as
// a second whole attempt.
UINT16 RunDecode(DecompressScratch* s, const UINT8* Coded, UINT32 CodedSize, UINT8* Destination,
                 UINT32 DestinationSize) {
  DecodeCursor c = StartAttempt(s, Coded, CodedSize, Destination, DestinationSize, 5);
  BitReader r = c.Bits;
  BlockTables first;
  if (!ReadBlockHead(s, r, &first)) return EndAttempt(s, c, FALSE);
  BOOLEAN positionsBad = FALSE;
  if (DecodeFromPositions(s, c, r, first, &positionsBad)) return EndAttempt(s, c, TRUE);
  if (!positionsBad) return RunDecodeAttempt(s, Coded, CodedSize, Destination, DestinationSize, 4);
  s->PositionCountBits = 4;
  return EndAttempt(s, c, DecodeFromPositions(s, c, r, first, &positionsBad));
}
