#include "recovery/dword_scan.h"

#include "core/string_ops.h"
#include "image/vector_use.h"

namespace {

constexpr UINTN ROUND_BYTES = 256;
constexpr UINTN ROUND_DWORDS = ROUND_BYTES / 4;

// The Rounds 256-byte rounds above Bottom, from the top down: the number of rounds left
// when one holds Value (that round included, so it is the highest of them), or 0 when none
// does. Sixteen 16-byte compares a round, folded into one mask of the dwords' sign bits; the
// registers it used are cleared before it returns.
UINTN SkipRoundsWithout(const UINT8* Bottom, UINTN Rounds, UINT32 Value) {
  if (Rounds == 0) return 0;
  // A round's loads then lie at offsets that fit in a signed byte.
  const UINTN base = reinterpret_cast<UINTN>(Bottom) - 128;
  UINTN bytes = Rounds * ROUND_BYTES;
  UINT32 mask;
  __asm__ volatile(
      "movd %[v], %%xmm7\n\t"
      "pshufd $0, %%xmm7, %%xmm7\n"
      "1:\n\t"
      "movups 112(%[b],%[n]), %%xmm0\n\t"
      "pcmpeqd %%xmm7, %%xmm0\n\t"
      ".irp at, 96, 80, 64, 48, 32, 16, 0, -16, -32, -48, -64, -80, -96, -112, -128\n\t"
      "movups \\at(%[b],%[n]), %%xmm1\n\t"
      "pcmpeqd %%xmm7, %%xmm1\n\t"
      "orps %%xmm1, %%xmm0\n\t"
      ".endr\n\t"
      "movmskps %%xmm0, %[m]\n\t"
      "test %[m], %[m]\n\t"
      "jnz 2f\n\t"
      "sub %[round], %[n]\n\t"
      "jnz 1b\n"
      "2:\n\t"
      "xorps %%xmm0, %%xmm0\n\t"
      "xorps %%xmm1, %%xmm1\n\t"
      "xorps %%xmm7, %%xmm7"
      : [n] "+r"(bytes), [m] "=&r"(mask)
      : [b] "r"(base), [v] "r"(Value), [round] "i"(ROUND_BYTES)
      : "xmm0", "xmm1", "xmm7", "memory", "cc");
  return bytes / ROUND_BYTES;
}

// The dwords below the Rounds rounds above Bottom, and those rounds, from the top down. A
// round that holds Value holds the first match, so the scan stops inside it.
const UINT8* ScanBelowRounds(const UINT8* Bottom, UINTN Rounds, UINTN Count, UINT32 Value) {
  return StringFindDwordDown(Bottom + Rounds * ROUND_BYTES - 4, Rounds * ROUND_DWORDS + Count % ROUND_DWORDS, Value);
}

}  // namespace

const UINT8* VectorFindDwordDown(const UINT8* Last, UINTN Count, UINT32 Value) {
  const UINTN rounds = Count / ROUND_DWORDS;
  const UINT8* bottom = Last + 4 - rounds * ROUND_BYTES;
  return ScanBelowRounds(bottom, SkipRoundsWithout(bottom, rounds, Value), Count, Value);
}

const UINT8* FindDwordDown(const UINT8* Last, UINTN Count, UINT32 Value) {
  UINTN rounds = Count / ROUND_DWORDS;
  const UINT8* bottom = Last + 4 - rounds * ROUND_BYTES;
  UINT32 cr4 = 0;
  if (rounds != 0 && BeginVectorUse(&cr4)) {
    rounds = SkipRoundsWithout(bottom, rounds, Value);
    EndVectorUse(cr4);
  }
  return ScanBelowRounds(bottom, rounds, Count, Value);
}
