#include "image/decompress_fast.h"

#include "image/decompress_copy.h"
#include "image/decompress_decode.h"

namespace {

// The refill without its bounds test: the loop keeps a word readable.
inline void RefillFast(BitReader& r) {
  UINT32 w;
  __builtin_memcpy(&w, r.Next, 4);
  w = __builtin_bswap32(w);
  r.Buffer |= w >> r.Count;
  r.Next += (31 - r.Count) >> 3;
  r.Count |= 24;
}

// Distance bytes back for a position code: up to 29 extra bits, read in two parts when
// more than the 24 one refill guarantees.
inline UINT32 FastDistance(const DecompressScratch* s, BitReader& r) {
  RefillFast(r);
  UINT32 p = DecodeSmall(s, r, DECOMPRESS_POSITION_SET);
  if (p <= 1) return p + 1;
  UINT32 n = p - 1, extra = 0;
  RefillFast(r);
  if (n > 24) {
    extra = r.Buffer >> 16;
    Consume(r, 16);
    n -= 16;
    RefillFast(r);
  }
  extra = (extra << n) | (r.Buffer >> (32 - n));
  Consume(r, n);
  return (1u << (p - 1)) + extra + 1;
}

}  // namespace

BOOLEAN DecodeFast(const DecompressScratch* s, DecodeCursor* c) {
  if (static_cast<UINTN>(c->Bits.End - c->Bits.Next) < DECOMPRESS_FAST_INPUT) return TRUE;
  // Locals, so that the byte stores cannot alias the reader's state.
  BitReader r = c->Bits;
  UINT8* out = c->Next;
  UINT8* const start = c->Start;
  UINT8* const end = c->End;
  const UINT8* const inLimit = r.End - DECOMPRESS_FAST_INPUT;
  UINT32 left = c->CodesLeft;
  BOOLEAN ok = TRUE;
  while (left != 0 && out < end && r.Next <= inLimit) {
    --left;
    RefillFast(r);
    UINT32 sym = DecodeChar(s, r);
    if (sym < 256) {
      *out++ = static_cast<UINT8>(sym);
      continue;
    }
    UINT32 distance = FastDistance(s, r);
    if (distance > static_cast<UINTN>(out - start)) {
      ok = FALSE;
      break;
    }
    UINT32 length = sym - 253;
    UINTN room = static_cast<UINTN>(end - out);
    if (room >= length + DECOMPRESS_COPY_SLACK) {
      CopyMatchFast(out, distance, length);
    } else {
      if (length > room) length = static_cast<UINT32>(room);
      CopyMatchBytes(out, distance, length);
    }
    out += length;
  }
  c->Bits = r;
  c->Next = out;
  c->CodesLeft = left;
  return ok;
}
