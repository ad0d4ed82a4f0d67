// The pattern the DXE stand-in writes over its own memory before it suspends and checks after
// the wake: each 8-byte word depends on its address, so a block moved or cleared shows too.
#pragma once

#include "pi/base.h"

namespace dxe {

struct PatternDifference {
  UINT64 Words;      // words that do not hold their value
  UINT64 FirstBad;   // the address of the first of them (when Words > 0)
};

void FillPattern(UINT64 Base, UINT64 Length, UINT64 Seed);
PatternDifference CheckPattern(UINT64 Base, UINT64 Length, UINT64 Seed);

}  // namespace dxe
