#include "image/decompress_fast.h"

// 64-bit builds; decompress_fast32.cpp holds the loop of 32-bit ones.
#if defined(__x86_64__) || defined(__aarch64__)

#include "image/decompress_copy.h"
#include "image/decompress_decode.h"

namespace {

constexpr bool kWideBuffer = DECOMPRESS_REFILL_BITS >= 56;
// Literals after the first that one refill may serve: the first code takes at most 16
// bits, each further one at most the table's 12.
constexpr UINT32 kExtraLiterals = kWideBuffer ? 2 : 1;

// Distance bytes back for a position code p: p itself for p up to 1, else 2^(p-1) plus
// p-1 more bits, so 2^p / 2 plus p-1 bits but for p = 0, which takes no bits. Kept free
// of branches on p, which the data would make hard to predict. A wide buffer holds the up
// to 29 extra bits after the refill and the code; a 32-bit one reads more than the 24 one
// refill guarantees in two parts.
inline UINT32 FastDistance(const DecompressScratch* s, BitReader& r) {
  RefillWord(r);
  UINT32 p = DecodeSmall(s, r, DECOMPRESS_POSITION_SET);
  UINT32 n = p - (p != 0);
  UINT32 extra = 0;
  if (!kWideBuffer) {
    // Most distances need fewer extra bits than the buffer still holds.
    if (n > r.Count) RefillWord(r);
    if (n > 24) {
      extra = PeekBits(r, 16);
      Consume(r, 16);
      n -= 16;
      RefillWord(r);
    }
  }
  // Two shifts, so that n = 0 shifts by less than the word's width.
  UINT32 low = static_cast<UINT32>((r.Buffer >> 1) >> (DECOMPRESS_WORD_BITS - 1 - n));
  extra = (extra << n) | low;
  Consume(r, n);
  return ((1u << p) >> 1) + extra + 1;
}

// A literal's table entry has neither the match bit nor the tree bit.
inline bool IsLiteralEntry(UINT32 Entry) { return (Entry & (DECOMPRESS_ENTRY_MATCH | DECOMPRESS_ENTRY_TREE)) == 0; }

// Literals after the first without a refill, while the table shows literals whose bits
// are all present (always so with a 64-bit buffer). The caller leaves room for them.
inline UINT8* TakeMoreLiterals(const DecompressScratch* s, BitReader& r, UINT32 TableBits, UINT8* Out,
                               UINT32& Left) {
  for (UINT32 k = 0; k < kExtraLiterals && Left != 0; ++k) {
    UINT32 entry = s->CharTable[PeekBits(r, TableBits)];
    if (!IsLiteralEntry(entry)) break;
    if (!kWideBuffer && (entry & DECOMPRESS_ENTRY_LENGTH) > r.Count) break;
    ConsumeEntry(r, entry);
    *Out++ = static_cast<UINT8>(entry >> 8);
    --Left;
  }
  return Out;
}

inline void CopyMatch(UINT8* Out, UINT32 Distance, UINT32 Length, UINTN Room) {
  if (Room >= Length + DECOMPRESS_COPY_SLACK) [[likely]] {
    CopyMatchFast(Out, Distance, Length);
  } else {
    CopyMatchBytes(Out, Distance, Length);
  }
}

// FixedCharBits, when not 0, is the character table's width as a constant: a full-width
// table, the common case on large inputs, then costs no shift count register.
template <UINT32 FixedCharBits>
BOOLEAN DecodeCodes(const DecompressScratch* s, DecodeCursor* c) {
  // Locals, so that the byte stores cannot alias the reader's state.
  BitReader r = c->Bits;
  UINT8* out = c->Next;
  UINT8* const start = c->Start;
  UINT8* const end = c->End;
  const UINT8* const inLimit = r.End - DECOMPRESS_FAST_INPUT;
  const UINT32 charBits = FixedCharBits != 0 ? FixedCharBits : c->CharBits;
  UINT32 left = c->CodesLeft;
  BOOLEAN ok = TRUE;
  while (left != 0 && static_cast<UINTN>(end - out) > kExtraLiterals && r.Next <= inLimit) {
    --left;
    RefillWord(r);
    UINT32 entry = s->CharTable[PeekBits(r, charBits)];
    if (IsLiteralEntry(entry)) {
      ConsumeEntry(r, entry);
      *out++ = static_cast<UINT8>(entry >> 8);
      out = TakeMoreLiterals(s, r, charBits, out, left);
      continue;
    }
    UINT32 sym = DecodeChar(s, r, charBits);
    if (sym < 256) {  // a long literal code, through the tree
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
    if (length > room) length = static_cast<UINT32>(room);
    CopyMatch(out, distance, length, room);
    out += length;
  }
  c->Bits = r;
  c->Next = out;
  c->CodesLeft = left;
  return ok;
}

}  // namespace

BOOLEAN DecodeFast(const DecompressScratch* s, DecodeCursor* c) {
  if (static_cast<UINTN>(c->Bits.End - c->Bits.Next) < DECOMPRESS_FAST_INPUT) return TRUE;
#if !defined(__OPTIMIZE_SIZE__)  // a build for size keeps one copy of the loop
  if (c->CharBits == DECOMPRESS_CHAR_TABLE_BITS) return DecodeCodes<DECOMPRESS_CHAR_TABLE_BITS>(s, c);
#endif
  return DecodeCodes<0>(s, c);
}

#endif
