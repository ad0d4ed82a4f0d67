// The fast loop of 32-bit builds (the firmware's). A 32-bit bit buffer holds too few bits
// to keep a count beside it cheaply, so this loop keeps none: its reader is one bit
// position from a fixed base, and every code reads a fresh window of at least 25 bits
// with one load, one byte swap and one shift. Bounds are tested once per run of codes
// that cannot reach them: every code takes at most 8 coded bytes and writes at most 264
// bytes. On x86 the common codes go through a hand-written loop (decompress_run32.cpp);
// the rare ones, and every code of builds without that loop, through OneCode. The codes
// that no run can take, near the input's or the output's end, are left to the caller.
// A host build may ask for the held loop instead (DECOMPRESS_HELD_LOOP, decompress_run32.h),
// whose reader keeps a count beside its word after all: more instructions a code, which
// the guest counts, and a shorter path from one code to the next, which a host's
// out-of-order core rewards.
#include "image/decompress_fast.h"

#if !defined(__x86_64__) && !defined(__aarch64__)

#include "image/decompress_copy.h"
#include "image/decompress_decode.h"
#include "image/decompress_run32.h"

namespace {

#if !DECOMPRESS_HELD_LOOP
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
#endif

#if DECOMPRESS_HELD_LOOP || !DECOMPRESS_HAVE_RUN32
// Codes that can run with no bound test when the input has InRoom bytes left from where the
// reader reads next: at most the block's codes left.
inline UINT32 CodesWithinRoom(const CodeRun& r, UINTN InRoom) {
  UINTN outRoom = static_cast<UINTN>(r.OutEnd - r.Out);
  if (InRoom < 2 * kRunCodeInput || outRoom < kRunCodeOutput) return 0;
  UINTN n = r.Codes;
  if (n > (InRoom - kRunCodeInput) / kRunCodeInput) n = (InRoom - kRunCodeInput) / kRunCodeInput;
  if (n > outRoom / kRunCodeOutput) n = outRoom / kRunCodeOutput;
  return static_cast<UINT32>(n);
}
#endif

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

#if !DECOMPRESS_HELD_LOOP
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
UINT32 RunLength(const CodeRun& r) {
  return CodesWithinRoom(r, static_cast<UINTN>(r.InEnd - (r.Base + (r.Bit >> 3))));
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
#endif

#if DECOMPRESS_HELD_LOOP
// The reader held in a register word, as the bit reader holds it: at least 24 bits after a
// fill, which reads the 4 bytes at In; Buf's bits below Count are the input that follows.
struct HeldBits {
  UINT32 Buf;
  UINT32 Count;
  const UINT8* In;
};

inline void Fill(HeldBits& h) {
  UINT32 w;
  __builtin_memcpy(&w, h.In, 4);
  h.Buf |= __builtin_bswap32(w) >> h.Count;
  h.In += (31 - h.Count) >> 3;
  h.Count |= 24;
}

// Bits below 32.
inline void Take(HeldBits& h, UINT32 Bits) {
  h.Buf <<= Bits;
  h.Count -= Bits;
}

// N bits, N from 0 to 24, with at least N held.
inline UINT32 TakeField(HeldBits& h, UINT32 N) {
  UINT32 v = (h.Buf >> 1) >> (31 - N);  // two shifts: N may be 0
  Take(h, N);
  return v;
}

// A match's distance back, from its position code on.
inline UINT32 HeldDistance(const DecompressScratch* s, HeldBits& h) {
  if (h.Count < 16) Fill(h);
  UINT32 pe = s->SmallTable[h.Buf >> (32 - DECOMPRESS_SMALL_TABLE_BITS)];
  UINT32 code;
  if ((pe & DECOMPRESS_ENTRY_TREE) == 0) [[likely]] {
    code = pe >> 8;
    Take(h, pe & DECOMPRESS_ENTRY_LENGTH);
  } else {
    code = LongCode(s, h.Buf, pe, DECOMPRESS_POSITION_SET, DECOMPRESS_SMALL_TABLE_BITS);
    Take(h, s->SmallLengths[code]);
  }
  UINT32 x = kExtraBits[code];
  if (h.Count < x) Fill(h);
  if (x <= 24) [[likely]] return kBase.Base[code] + TakeField(h, x);
  UINT32 high = TakeField(h, 16) << (x - 16);
  Fill(h);
  return kBase.Base[code] + (high | TakeField(h, x - 16));
}

// As Copy, and a run of one byte (zeros, mostly) a word at a time. Writes up to 7 bytes
// past the match.
inline void HeldCopy(UINT8* Out, UINT32 Distance, UINT32 Length) {
  if (Distance != 1) {
    Copy(Out, Distance, Length);
    return;
  }
  UINT32 w = Out[-1] * 0x01010101u;
  UINT32 i = 0;
  do {
    __builtin_memcpy(Out + i, &w, 4);
    __builtin_memcpy(Out + i + 4, &w, 4);
    i += 8;
  } while (i < Length);
}

// Codes that can run with no bound test, at most the block's codes left: as RunLength,
// with the input's room counted from where the held reader's next fill reads, as a
// code's fills read at most 8 bytes past that.
UINT32 HeldRunLength(const CodeRun& r, const HeldBits& h) {
  return CodesWithinRoom(r, static_cast<UINTN>(r.InEnd - h.In));
}

// One run of N codes, with a fill before every code (AlwaysFill) or only before those that
// may need one. FALSE when a match reaches before the output's start; the output
// then stands at that match and Codes still counts it.
template <bool AlwaysFill>
BOOLEAN HeldRun(CodeRun& r, UINT32 CharBits, HeldBits& Reader, UINT32 N) {
  const DecompressScratch* s = r.Scratch;
  const UINT16* const table = s->CharTable;
  const UINT32 shift = 32 - CharBits;
  HeldBits h = Reader;  // locals, which the output's byte stores cannot alias
  UINT8* out = r.Out;
  UINT32 n = N;
  BOOLEAN ok = TRUE;
  for (; n != 0; --n) {
    if (AlwaysFill || h.Count < 16) Fill(h);
    UINT32 e = table[h.Buf >> shift];
    if ((e & (DECOMPRESS_ENTRY_MATCH | DECOMPRESS_ENTRY_TREE)) == 0) [[likely]] {
      Take(h, e & DECOMPRESS_ENTRY_LENGTH);
      *out++ = static_cast<UINT8>(e >> 8);
      continue;
    }
    UINT32 sym;
    if ((e & DECOMPRESS_ENTRY_TREE) == 0) {
      Take(h, e & DECOMPRESS_ENTRY_LENGTH);
      sym = EntrySymbol(e);
    } else {
      sym = LongCode(s, h.Buf, e, DECOMPRESS_CHAR_SET, CharBits);
      Take(h, s->CharLengths[sym]);
      if (sym < 256) {
        *out++ = static_cast<UINT8>(sym);
        continue;
      }
    }
    UINT32 distance = HeldDistance(s, h);
    if (distance > static_cast<UINTN>(out - r.Start)) [[unlikely]] {
      ok = FALSE;
      break;
    }
    UINT32 length = sym - 253;  // symbol 256 + k is a match of k + 3 bytes
    HeldCopy(out, distance, length);
    out += length;
  }
  r.Codes -= N - n;
  r.Out = out;
  Reader = h;
  return ok;
}

// Runs while the room allows. A run with many of its block's codes still to come fills
// before every code, one with few only when a code may need more bits than are held: on
// the bench's inputs the large blocks of big files go faster without the test, whose
// outcome their codes' varied lengths make hard to predict, and small files with it.
constexpr UINT32 kFillAlwaysCodes = 8192;

BOOLEAN HeldRuns(CodeRun& r, UINT32 CharBits, HeldBits& h) {
  for (UINT32 n; (n = HeldRunLength(r, h)) != 0;) {
    BOOLEAN ok = r.Codes >= kFillAlwaysCodes ? HeldRun<true>(r, CharBits, h, n) : HeldRun<false>(r, CharBits, h, n);
    if (!ok) return FALSE;
  }
  return TRUE;
}
#endif

}  // namespace

#if DECOMPRESS_HELD_LOOP
BOOLEAN DecodeFast(const DecompressScratch* s, DecodeCursor* c) {
  // With room for fewer than two codes' runs, the careful path has them all.
  if (static_cast<UINTN>(c->End - c->Next) < 2 * kRunCodeOutput) return TRUE;
  CodeRun r = {nullptr, 0, c->Next, s, c->CodesLeft, c->Start, 32 - c->CharBits, c->Bits.End, c->End};
  HeldBits h = {static_cast<UINT32>(c->Bits.Buffer), c->Bits.Count, c->Bits.Next};
  BOOLEAN ok = HeldRuns(r, c->CharBits, h);
  // A failing code counts as taken.
  c->CodesLeft = ok ? r.Codes : r.Codes - 1;
  c->Bits.Buffer = h.Buf;
  c->Bits.Count = h.Count;
  c->Bits.Next = h.In;
  c->Next = r.Out;
  return ok;
}
#else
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

#endif
