#include "image/decompress_attempt.h"

#include "image/decompress_bits.h"
#include "image/decompress_block.h"
#include "image/decompress_copy.h"
#include "image/decompress_decode.h"

namespace {

void ClearScratch(DecompressScratch* s) { __builtin_memset(s, 0, sizeof(DecompressScratch)); }

// The distance a position code stands for: the code itself up to 1, else 2^(p-1) plus
// p-1 more bits. Returns the byte distance back from the output position (distance + 1).
inline UINT32 DecodeDistance(const DecompressScratch* s, BitReader& r) {
  Refill(r);
  UINT32 p = DecodeSmall(s, r, DECOMPRESS_POSITION_SET);
  if (p <= 1) return p + 1;
  return (1u << (p - 1)) + GetLongBits(r, p - 1) + 1;
}

struct Output {
  UINT8* Start;
  UINT8* Next;
  UINT8* End;
};

// Copies a match; near the end it is trimmed to the room left. FALSE when the match
// reaches before the output's start.
inline BOOLEAN PutMatch(Output& o, UINT32 Distance, UINT32 Length) {
  if (Distance > static_cast<UINTN>(o.Next - o.Start)) return FALSE;
  UINTN room = static_cast<UINTN>(o.End - o.Next);
  if (room >= Length + DECOMPRESS_COPY_SLACK) {
    CopyMatchFast(o.Next, Distance, Length);
  } else {
    if (Length > room) Length = static_cast<UINT32>(room);
    CopyMatchBytes(o.Next, Distance, Length);
  }
  o.Next += Length;
  return TRUE;
}

void SaveState(DecompressScratch* s, const BitReader& r, const Output& o, UINT32 CodesLeft) {
  s->OutputPosition = static_cast<UINT32>(o.Next - o.Start);
  s->InputPosition = static_cast<UINT32>(r.Next - s->SourceStart);
  s->CompressedLeft = static_cast<UINT32>(r.End - r.Next);
  s->BitsHeld = static_cast<UINT16>(r.Count);
  s->BitBuffer = r.Buffer;
  s->NextByteBuffer = r.LastWord;
  s->BlockCodesLeft = static_cast<UINT16>(CodesLeft);
}

// The decoding loop: one code per turn, a new block's tables when the count runs out.
BOOLEAN DecodeAll(DecompressScratch* s, BitReader& r, Output& o, UINT32* CodesLeft) {
  UINT32 left = 0;
  while (o.Next < o.End) {
    if (left == 0 && !ReadBlockHeader(s, r, &left)) break;
    --left;
    Refill(r);
    UINT32 c = DecodeChar(s, r);
    if (c < 256) {
      *o.Next++ = static_cast<UINT8>(c);
      continue;
    }
    if (!PutMatch(o, DecodeDistance(s, r), c - 253)) break;
  }
  *CodesLeft = left;
  return o.Next == o.End;
}

}  // namespace

UINT16 RunDecodeAttempt(DecompressScratch* s, const UINT8* Coded, UINT32 CodedSize, UINT8* Destination,
                        UINT32 DestinationSize, UINT8 PositionCountBits) {
  ClearScratch(s);
  s->SourceStart = Coded;
  s->DestinationStart = Destination;
  s->CompressedLeft = CodedSize;
  s->UncompressedSize = DestinationSize;
  s->PositionCountBits = PositionCountBits;
  BitReader r = {0, 0, Coded, Coded + CodedSize, 0};
  Refill(r);
  Output o = {Destination, Destination, Destination + DestinationSize};
  UINT32 codesLeft = 0;
  if (!DecodeAll(s, r, o, &codesLeft)) s->BadTable = 1;
  SaveState(s, r, o, codesLeft);
  return s->BadTable;
}
