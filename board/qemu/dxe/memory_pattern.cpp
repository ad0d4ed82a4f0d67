/*
 * Fills memory with words computed from address and seed, and later recomputes them to find
 * changes; no copy is kept, so the check needs the seed of the fill.
 */
#include "board/qemu/dxe/memory_pattern.h"

namespace dxe {

namespace {

inline UINT64 WordAt(UINT64 Address, UINT64 Seed) { return (Address * 0x9E3779B97F4A7C15ull) ^ Seed; }

}  // namespace

void FillPattern(UINT64 Base, UINT64 Length, UINT64 Seed) {
  volatile UINT64* w = reinterpret_cast<volatile UINT64*>(Base);
  // Whole words only: a Length of 20 covers 16 bytes.
  for (UINT64 i = 0; i < Length / 8; i++) w[i] = WordAt(Base + i * 8, Seed);
}

PatternDifference CheckPattern(UINT64 Base, UINT64 Length, UINT64 Seed) {
  const volatile UINT64* w = reinterpret_cast<const volatile UINT64*>(Base);
  PatternDifference d{0, 0};
  for (UINT64 i = 0; i < Length / 8; i++) {
    if (w[i] == WordAt(Base + i * 8, Seed)) continue;
    // Only the first mismatch sets the address; later ones just count.
    if (d.Words++ == 0) d.FirstBad = Base + i * 8;
  }
  return d;
}

}  // namespace dxe
