#include "image/decompress_fast.h"

// 64-bit builds; decompress_fast32.cpp holds the loop of 32-bit ones.
#if defined(__x86_64__) || defined(__aarch64__)

#include "image/decompress_copy.h"
#include "image/decompress_decode.h"

namespace {

// Bits one code may take: a character-and-length code and a position code of up to 16
// bits each, and extra bits, at most 2^n - 3 of them for a position count of n bits (a
// position set of up to 2^n - 1 codes; a lone position code, which takes no bits, may be
// one more), but never more than 29. And bits past the last code: the refill's whole-word
// load, made up to 63 bits ahead of the bits consumed, and its 64 bits.
constexpr UINTN kCodeBits4 = 32 + 13;
constexpr UINTN kCodeBits5 = 32 + 29;
constexpr UINTN kRunBits = 63 + 64;
// Codes one turn of the loop may take: up to three literals, then a match.
constexpr UINTN kTurnCodes = 4;
// Fewer codes than this are left to the careful path: a run's set-up would cost more.
constexpr UINTN kMinRun = 8;
static_assert(kMinRun >= kTurnCodes, "a run takes at least one turn");
// The loop's steps share its registers only when they are inlined into it.
#define DECOMPRESS_STEP __attribute__((always_inline)) inline

// A hosted x86-64 build may ask the processor for its instruction set extensions; a
// freestanding one has no run-time library that would. A test build may set it to 0 to
// run the plain loop on any processor.
#if !defined(DECOMPRESS_HAVE_BMI2_LOOP)
#if defined(__x86_64__) && __STDC_HOSTED__
#define DECOMPRESS_HAVE_BMI2_LOOP 1
#else
#define DECOMPRESS_HAVE_BMI2_LOOP 0
#endif
#endif

// Table widths above this one have a loop of their own.
constexpr UINT32 kFixedWidths = 8;

// The loop's reader, in registers. Count's low 6 bits are the bits held; the bits above
// them are what subtracting whole table entries leaves behind, which is harmless: every
// symbol's entry is its code length plus a multiple of 64. Buf is left-aligned, and its
// bits below those held are the input that follows them, as the last load left them.
struct WideReader {
  UINT64 Buf;
  UINT32 Count;
  const UINT8* In;
};

// At least 56 bits held afterwards, with no branch. Reads the 8 bytes at In, which the
// run's bound keeps inside the input.
DECOMPRESS_STEP void Refill(WideReader& r) {
  r.Buf |= LoadBigEndianWord(r.In) >> (r.Count & 63);
  r.In += 7 - ((r.Count >> 3) & 7);
  r.Count |= 56;
}

// Takes a symbol's entry's code length: the shift masks the entry to its length.
DECOMPRESS_STEP void TakeEntry(WideReader& r, UINT32 Entry) {
  r.Buf <<= Entry & 63;
  r.Count -= Entry;
}

DECOMPRESS_STEP void Take(WideReader& r, UINT32 Bits) {
  r.Buf <<= Bits;
  r.Count -= Bits;
}

// A literal's table entry has neither the match bit nor the tree bit.
inline bool IsLiteralEntry(UINT32 Entry) { return (Entry & (DECOMPRESS_ENTRY_MATCH | DECOMPRESS_ENTRY_TREE)) == 0; }

// How a run ended: its codes all taken, a match with too little room left for it, or a
// match that reaches before the output's start.
enum class RunEnd { Codes, Room, BadDistance };

// A run's state. The run's count of codes left is kept as Turns, the output address its
// codes reach if all are literals, less kTurnCodes - 1: a literal then leaves it as it is,
// a turn may start while the output is below it, and each match moves it by its length
// less one and must leave it at or below RoomLimit, where every literal still to come and
// the match copy's slack have room.
struct Run {
  WideReader Reader;
  UINT8* Out;
  UINTN Turns;
};

struct RunLimits {
  const DecompressScratch* Scratch;
  UINT8* Start;
  UINTN RoomLimit;
  const UINT32* Positions;  // the position table as BuildPositionTotals gives it
};

// Extra bits that a match may take with at least a table's width still held after them.
constexpr UINT32 kShortExtra = 24;

// A match's distance back, from its position code on, with at least 44 bits held (a
// refill's 56 less a character code from the table). A position code from the table
// takes at most 8, which leaves 36: at least a table's width past up to 24 extra bits, so
// that the next code's entry may be loaded before the refill that follows. Longer extra
// bits, for distances of 2^25 and more, refill first, as does a position code from a tree.
// The distance less one is p for p up to 1, else 2^(p-1) plus p-1 extra bits: the top p
// bits of a 1 bit followed by the extra bits, which two shifts take with no branch on p.
DECOMPRESS_STEP UINTN TakeDistance(const DecompressScratch* s, WideReader& r) {
  UINT32 pe = s->SmallTable[r.Buf >> (64 - DECOMPRESS_SMALL_TABLE_BITS)];
  UINT32 p, extra;
  if ((pe & DECOMPRESS_ENTRY_TREE) == 0) [[likely]] {
    p = pe >> 8;
    extra = p - (pe >= 0x100);  // from the entry, a step sooner than from p
    TakeEntry(r, pe);
  } else {
    p = WalkLongCode(s, pe, DECOMPRESS_POSITION_SET, r.Buf, DECOMPRESS_SMALL_TABLE_BITS);
    extra = p - (p != 0);
    Take(r, s->SmallLengths[p]);
    Refill(r);
  }
  if (extra > kShortExtra) [[unlikely]] Refill(r);
  UINT64 ones = (r.Buf >> 2) | (1ull << 62);
  UINTN distance = static_cast<UINTN>(ones >> (p ^ 63)) + 1;  // p ^ 63 is 63 - p
  Take(r, extra);
  return distance;
}

// The position table as the loop reads it, built from the block's beside each run of
// runs: each entry gives the bits its code and the code's extra bits take together (bits
// 0-5), the code's own length (bits 8-15) and its symbol (bits 16-23). One shift then
// takes both, and the next code's entry waits on one step after the table load instead
// of three; the distance comes from the bits past the code, off that path. A tree root,
// or a code whose extra bits would leave fewer than a table's width held of the 44 a
// match starts with, is marked kPositionSlow and goes through TakeDistance.
constexpr UINT32 kPositionSlow = 0x80;

// The table's runs are those of its codes: a code of n bits fills 2^(8-n) entries from a
// multiple of that count, and a tree root one; each run is read once. A table that no
// block has filled (the block codes no match, so none of it is read) holds anything:
// every run is then cut at the table's end and is at least one entry long.
void BuildPositionTotals(const UINT16* Table, UINT32* Totals) {
  constexpr UINT32 kEntries = 1u << DECOMPRESS_SMALL_TABLE_BITS;
  for (UINT32 i = 0; i < kEntries;) {
    UINT32 e = Table[i];
    UINT32 p = e >> 8;
    UINT32 len = e & DECOMPRESS_ENTRY_LENGTH;
    UINT32 total = len + p - (p != 0);
    bool slow = (e & DECOMPRESS_ENTRY_TREE) != 0 || total > 8 + kShortExtra;
    UINT32 v = slow ? kPositionSlow : total | (len << 8) | (p << 16);
    UINT32 n = slow || len > DECOMPRESS_SMALL_TABLE_BITS ? 1 : kEntries >> len;
    if (n > kEntries - i) n = kEntries - i;
    for (UINT32 end = i + n; i < end; ++i) Totals[i] = v;
  }
}

DECOMPRESS_STEP UINTN TakeDistanceTotal(const RunLimits& l, WideReader& r) {
  UINT32 pt = l.Positions[r.Buf >> (64 - DECOMPRESS_SMALL_TABLE_BITS)];
  if ((pt & kPositionSlow) != 0) [[unlikely]] return TakeDistance(l.Scratch, r);
  UINT64 after = r.Buf << ((pt >> 8) & 63);  // the bits past the position code
  TakeEntry(r, pt);
  UINT64 ones = (after >> 2) | (1ull << 62);
  return static_cast<UINTN>(ones >> ((pt >> 16) ^ 63)) + 1;
}

// The rest of a match whose character code is taken: its distance, the next code's entry
// and the copy. Turns has been moved past the match. The entry comes from the bits still
// held, before the refill, which then is not on its way.
DECOMPRESS_STEP RunEnd TakeMatch(const RunLimits& l, Run& m, UINT32 Length, UINT32 Shift, UINT32& Entry) {
  UINTN distance = TakeDistanceTotal(l, m.Reader);
  if (distance > static_cast<UINTN>(m.Out - l.Start)) [[unlikely]] {
    m.Turns -= Length;  // the match counts as taken, with no output
    return RunEnd::BadDistance;
  }
  Entry = l.Scratch->CharTable[m.Reader.Buf >> Shift];
  Refill(m.Reader);
  CopyMatchWide(m.Out, distance, Length);
  m.Out += Length;
  return RunEnd::Codes;
}

// Moves Turns past a match of Length bytes, or FALSE when it lacks the room.
DECOMPRESS_STEP bool MatchFits(const RunLimits& l, Run& m, UINT32 Length) {
  UINTN turns = m.Turns + Length - 1;
  if (turns > l.RoomLimit) [[unlikely]] return false;
  m.Turns = turns;
  return true;
}

// A code longer than the table's width, from its tree: a literal, or a match taken whole.
// Leaves Entry the next code's.
DECOMPRESS_STEP RunEnd TakeLongCode(const RunLimits& l, Run& m, UINT32 Shift, UINT32& Entry) {
  const DecompressScratch* s = l.Scratch;
  UINT32 sym = WalkLongCode(s, Entry, DECOMPRESS_CHAR_SET, m.Reader.Buf, 64 - Shift);
  if (sym >= 256 && !MatchFits(l, m, sym - 253)) return RunEnd::Room;
  Take(m.Reader, s->CharLengths[sym]);
  Refill(m.Reader);  // a match's distance then has the bits it expects
  if (sym >= 256) return TakeMatch(l, m, sym - 253, Shift, Entry);
  *m.Out++ = static_cast<UINT8>(sym);
  Entry = s->CharTable[m.Reader.Buf >> Shift];
  return RunEnd::Codes;
}

// Literals straight from their entries, up to three per refill, then a match, whose copy
// waits until the next code's entry is loaded. Bounds were settled for the whole run but
// for a match's length, which each match checks before it takes any bit.
template <UINT32 FixedBits>
DECOMPRESS_STEP RunEnd RunCodes(const RunLimits& Limits, Run& Codes, UINT32 CharBits) {
  const RunLimits l = Limits;  // a local, which the output's byte stores cannot alias
  const UINT32 shift = 64 - (FixedBits != 0 ? FixedBits : CharBits);
  const UINT16* const table = l.Scratch->CharTable;
  Run m = Codes;
  RunEnd stop = RunEnd::Codes;
  Refill(m.Reader);
  UINT32 e = table[m.Reader.Buf >> shift];
  while (reinterpret_cast<UINTN>(m.Out) < m.Turns) {
    if (IsLiteralEntry(e)) {
      TakeEntry(m.Reader, e);
      m.Out[0] = static_cast<UINT8>(e >> 8);
      e = table[m.Reader.Buf >> shift];
      UINTN n = 1;
      if (IsLiteralEntry(e)) {
        TakeEntry(m.Reader, e);
        m.Out[1] = static_cast<UINT8>(e >> 8);
        e = table[m.Reader.Buf >> shift];
        n = 2;
        if (IsLiteralEntry(e)) {
          TakeEntry(m.Reader, e);
          m.Out[2] = static_cast<UINT8>(e >> 8);
          m.Out += 3;
          e = table[m.Reader.Buf >> shift];  // at least 20 bits are left
          Refill(m.Reader);
          continue;
        }
      }
      m.Out += n;
      Refill(m.Reader);  // the entry stays valid: a refill adds bits below those held
    }
    if ((e & DECOMPRESS_ENTRY_TREE) != 0) [[unlikely]] {
      stop = TakeLongCode(l, m, shift, e);
    } else {
      UINT32 length = (e >> 8) + 3;  // a match entry holds its symbol less 256, which is k + 3 bytes
      if (!MatchFits(l, m, length)) {
        stop = RunEnd::Room;
        break;
      }
      TakeEntry(m.Reader, e);
      stop = TakeMatch(l, m, length, shift, e);
    }
    if (stop != RunEnd::Codes) break;
  }
  Codes = m;
  return stop;
}

// The loop as built for any processor of the architecture, and where the processor has
// them, with the shifts that take their count from any register and leave the flags
// alone (BMI2): a shift by a code's length then needs no count register, and a table
// index taken with the width in a register is one instruction, so that one loop serves
// every width.
template <UINT32 FixedBits>
__attribute__((noinline)) RunEnd RunCodesPlain(const RunLimits& l, Run& Codes, UINT32 CharBits) {
  return RunCodes<FixedBits>(l, Codes, CharBits);
}

#if DECOMPRESS_HAVE_BMI2_LOOP
__attribute__((noinline, target("bmi2"))) RunEnd RunCodesBmi2(const RunLimits& l, Run& Codes, UINT32 CharBits) {
  return RunCodes<0>(l, Codes, CharBits);
}
#endif

template <UINT32 FixedBits>
RunEnd RunCodesHere(const RunLimits& l, Run& Codes, UINT32 CharBits) {
#if DECOMPRESS_HAVE_BMI2_LOOP
  if (__builtin_cpu_supports("bmi2")) return RunCodesBmi2(l, Codes, CharBits);
#endif
  return RunCodesPlain<FixedBits>(l, Codes, CharBits);
}

// The codes that may run with no bound test: each takes at most its form's code bits
// and writes at least one byte, and the matches check their length against the room.
UINTN RunLength(const DecompressScratch* s, const DecodeCursor* c, const WideReader& r) {
  UINTN inBits = static_cast<UINTN>(c->Bits.End - r.In) * 8;
  if (inBits < kRunBits) return 0;
  UINTN n = c->CodesLeft;
  UINTN byInput = s->PositionCountBits <= 4 ? (inBits - kRunBits) / kCodeBits4 : (inBits - kRunBits) / kCodeBits5;
  UINTN outRoom = static_cast<UINTN>(c->End - c->Next);
  if (n > byInput) n = byInput;
  if (n > outRoom) n = outRoom;
  return n;
}

// Runs while each may take a turn. A match that reaches before the output's start counts
// as taken, and the output stops at it.
template <UINT32 FixedBits>
BOOLEAN DecodeRuns(const DecompressScratch* s, DecodeCursor* c) {
  Run m = {{c->Bits.Buffer, c->Bits.Count, c->Bits.Next}, c->Next, 0};
  UINTN n = RunLength(s, c, m.Reader);
  if (n < kMinRun) return TRUE;
  alignas(64) UINT32 positions[1u << DECOMPRESS_SMALL_TABLE_BITS];
  BuildPositionTotals(s->SmallTable, positions);
  RunLimits l = {s, c->Start, reinterpret_cast<UINTN>(c->End) - DECOMPRESS_COPY_SLACK - (kTurnCodes - 1), positions};
  RunEnd stop = RunEnd::Codes;
  for (; stop == RunEnd::Codes && n >= kMinRun; n = RunLength(s, c, m.Reader)) {
    m.Turns = reinterpret_cast<UINTN>(m.Out) + n - (kTurnCodes - 1);
    stop = RunCodesHere<FixedBits>(l, m, c->CharBits);
    UINTN left = m.Turns + (kTurnCodes - 1) - reinterpret_cast<UINTN>(m.Out);
    c->CodesLeft -= static_cast<UINT32>(n - left);
    c->Next = m.Out;
  }
  c->Bits.Buffer = m.Reader.Buf;
  c->Bits.Count = static_cast<UINT32>(m.Reader.Count & 63);
  c->Bits.Next = m.Reader.In;
  return stop != RunEnd::BadDistance;
}

// The widths that most blocks' tables have get a loop each, whose table index is then a
// shift by a constant; the narrow tables of small blocks share one loop.
template <UINT32 FixedBits>
BOOLEAN DecodeWidth(const DecompressScratch* s, DecodeCursor* c) {
  if constexpr (FixedBits > kFixedWidths) {
    if (c->CharBits < FixedBits) return DecodeWidth<FixedBits - 1>(s, c);
    return DecodeRuns<FixedBits>(s, c);
  } else {
    return DecodeRuns<0>(s, c);
  }
}

}  // namespace

BOOLEAN DecodeFast(const DecompressScratch* s, DecodeCursor* c) {
  if (static_cast<UINTN>(c->End - c->Next) <= DECOMPRESS_COPY_SLACK) return TRUE;
  return DecodeWidth<DECOMPRESS_CHAR_TABLE_BITS>(s, c);
}

#endif
