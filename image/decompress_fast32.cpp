// The fast loop of 32-bit builds (the firmware's). A 32-bit bit buffer holds too few bits
// to keep a count beside it cheaply, so this loop keeps none: its reader is one bit
// position from a fixed base, and every code reads a fresh window of at least 25 bits
// with one load, one byte swap and one shift. Bounds are tested once per run of codes
// that cannot reach them: every code takes at most 8 coded bytes and writes at most 264
// bytes. On x86 the common codes go through a hand-written loop (decompress_run32.cpp);
// the rare ones, and every code of builds without that loop, through OneCode. The codes
// that no run can take, near the input's or the output's end, are left to the caller.
#include "image/decompress_fast.h"

#if !defined(__x86_64__) && !defined(__aarch64__)

#include "image/decompress_copy.h"
#include "image/decompress_decode.h"
#include "image/decompress_run32.h"

namespace {

struct BitPos {
  const UINT8* In;
  UINT32 Off;  // below 32; below 8 after Normalize
};

inline void Normalize(BitPos& p) {
  p.In += p.Off >> 3;
  p.Off &= 7;
}

// The next 32 - Off bits, left-aligned, the rest zero.
inline UINT32 Window(const BitPos& p) {
  UINT32 w;
  __builtin_memcpy(&w, p.In, 4);
  return __builtin_bswap32(w) << p.Off;
}

// The reader's position as a bit position and back. The bits a BitReader holds end at
// its Next pointer; giving one back leaves it 24 - Off valid bits, the window's rest
// being real input too.
BitPos FromReader(const BitReader& r) {
  UINT32 held = r.Count;
  return {r.Next - ((held + 7) >> 3), (8 - (held & 7)) & 7};
}

void ToReader(BitPos p, BitReader* r) {
  Normalize(p);
  r->Buffer = Window(p);
  r->Count = 24 - p.Off;
  r->Next = p.In + 3;
}

// A code longer than its table's width, down the tree, from a window of at least 16 bits.
// Out of line and on values only, so that the loop's reader can stay in registers.
__attribute__((noinline)) UINT32 LongCode(const DecompressScratch* s, UINT32 Window, UINT32 Entry, UINT32 SetSize,
                                          UINT32 TableBits) {
  return WalkTree(s, EntryTreeNode(Entry, SetSize), SetSize, Window, TableBits);
}

// Per position code: its extra bits, and the distance it stands for with extra bits 0
// (the code itself up to 1, else 2^(code-1); the distance back is one more).
constexpr UINT8 kExtraBits[DECOMPRESS_POSITION_SET] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                                       15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};

constexpr UINT32 BaseDistance(UINT32 Code) { return (Code <= 1 ? Code : 1u << (Code - 1)) + 1; }

struct BaseTable {
  UINT32 Base[DECOMPRESS_POSITION_SET];
  constexpr BaseTable() : Base() {
    for (UINT32 i = 0; i < DECOMPRESS_POSITION_SET; ++i) Base[i] = BaseDistance(i);
  }
};
constexpr BaseTable kBase;

// Distance 4 and more: words in rising order read only final bytes. Shorter ones repeat
// a pattern byte by byte. Writes up to 7 bytes past the match.
inline void Copy(UINT8* Out, UINT32 Distance, UINT32 Length) {
  const UINT8* from = Out - Distance;
  if (Distance >= 4) [[likely]] {
    UINT32 i = 0;
    do {
      UINT32 a, b;
      __builtin_memcpy(&a, from + i, 4);
      __builtin_memcpy(Out + i, &a, 4);
      __builtin_memcpy(&b, from + i + 4, 4);
      __builtin_memcpy(Out + i + 4, &b, 4);
      i += 8;
    } while (i < Length);
    return;
  }
  CopyMatchBytes(Out, Distance, Length);
}

// The reader as one bit count from a fixed base: no normalizing between codes.
inline UINT32 WindowAt(const UINT8* Base, UINT32 Bit) {
  UINT32 w;
  __builtin_memcpy(&w, Base + (Bit >> 3), 4);
  return __builtin_bswap32(w) << (Bit & 7);
}

// A match's distance back, from its position code on; advances Bit past the extra bits.
UINT32 Distance(const DecompressScratch* s, const UINT8* Base, UINT32& Bit) {
  UINT32 w = WindowAt(Base, Bit);
  UINT32 pe = s->SmallTable[w >> (32 - DECOMPRESS_SMALL_TABLE_BITS)];
  UINT32 code;
  if ((pe & DECOMPRESS_ENTRY_TREE) == 0) {
    code = pe >> 8;
    Bit += pe & DECOMPRESS_ENTRY_LENGTH;
  } else {
    code = LongCode(s, w, pe, DECOMPRESS_POSITION_SET, DECOMPRESS_SMALL_TABLE_BITS);
    Bit += s->SmallLengths[code];
  }
  UINT32 x = kExtraBits[code];
  UINT32 extra;
  if (x <= 25) {
    // Two shifts, so that no extra bits shift by less than the word's width.
    extra = (WindowAt(Base, Bit) >> 1) >> (31 - x);
  } else {
    // More than one window holds: 16 bits, then the rest.
    extra = (WindowAt(Base, Bit) >> 16) << (x - 16);
    extra |= WindowAt(Base, Bit + 16) >> (32 - (x - 16));
  }
  Bit += x;
  return kBase.Base[code] + extra;
}

// The next code's symbol, down its tree when it is long.
UINT32 NextSymbol(CodeRun& r, UINT32 CharBits) {
  const DecompressScratch* s = r.Scratch;
  UINT32 w = WindowAt(r.Base, r.Bit);
  UINT32 e = s->CharTable[w >> (32 - CharBits)];
  if ((e & DECOMPRESS_ENTRY_TREE) == 0) {
    r.Bit += e & DECOMPRESS_ENTRY_LENGTH;
    return EntrySymbol(e);
  }
  UINT32 sym = LongCode(s, w, e, DECOMPRESS_CHAR_SET, CharBits);
  r.Bit += s->CharLengths[sym];
  return sym;
}

// One code of any kind. FALSE when its match reaches before the output's start; the
// reader then stands past the match's bits and the output at the match.
BOOLEAN OneCode(CodeRun& r, UINT32 CharBits) {
  UINT32 sym = NextSymbol(r, CharBits);
  if (sym < 256) {
    *r.Out++ = static_cast<UINT8>(sym);
    return TRUE;
  }
  UINT32 distance = Distance(r.Scratch, r.Base, r.Bit);
  if (distance > static_cast<UINTN>(r.Out - r.Start)) return FALSE;
  UINT32 length = sym - 253;  // symbol 256 + k is a match of k + 3 bytes
  Copy(r.Out, distance, length);
  r.Out += length;
  return TRUE;
}

#if !DECOMPRESS_HAVE_RUN32
// Codes that can run with no bound test, at most the block's codes left.
UINT32 RunLength(const CodeRun& r) {
  UINTN inRoom = static_cast<UINTN>(r.InEnd - (r.Base + (r.Bit >> 3)));
  UINTN outRoom = static_cast<UINTN>(r.OutEnd - r.Out);
  if (inRoom < 2 * kRunCodeInput || outRoom < kRunCodeOutput) return 0;
  UINTN n = r.Codes;
  if (n > (inRoom - kRunCodeInput) / kRunCodeInput) n = (inRoom - kRunCodeInput) / kRunCodeInput;
  if (n > outRoom / kRunCodeOutput) n = outRoom / kRunCodeOutput;
  return static_cast<UINT32>(n);
}
#endif

// Runs of codes while the room allows: through the hand-written loop where there is one,
// which leaves its rare codes to OneCode, else one by one.
BOOLEAN DecodeRuns(CodeRun& r, UINT32 CharBits) {
#if DECOMPRESS_HAVE_RUN32
  for (;;) {
    RunStop stop = RunCodes(&r);
    if (stop == RunStop::Done) return TRUE;
    if (stop == RunStop::BadDistance || !OneCode(r, CharBits)) return FALSE;
    --r.Codes;
  }
#else
  for (UINT32 n; (n = RunLength(r)) != 0;) {
    for (; n != 0; --n, --r.Codes) {
      if (!OneCode(r, CharBits)) return FALSE;
    }
  }
  return TRUE;
#endif
}

}  // namespace

BOOLEAN DecodeFast(const DecompressScratch* s, DecodeCursor* c) {
  // A reader near the input's end may hold zero bits past it, which no position names;
  // and a run takes two codes at least: with room for fewer, the careful path has them all.
  if ((static_cast<UINTN>(c->Bits.End - c->Bits.Next) < 2 * kRunCodeInput) |
      (static_cast<UINTN>(c->End - c->Next) < 2 * kRunCodeOutput)) {
    return TRUE;
  }
  BitPos at = FromReader(c->Bits);
  CodeRun r = {at.In, at.Off, c->Next, s, c->CodesLeft, c->Start, 32 - c->CharBits, c->Bits.End, c->End};
  BOOLEAN ok = DecodeRuns(r, c->CharBits);
  // A failing code counts as taken.
  c->CodesLeft = ok ? r.Codes : r.Codes - 1;
  ToReader({r.Base, r.Bit}, &c->Bits);
  c->Next = r.Out;
  return ok;
}

#endif
