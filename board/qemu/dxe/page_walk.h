// The processor's 4-level translation, read back from the live page tables.
#pragma once

#include "pi/base.h"

namespace dxe {

struct Translation {
  bool Present;
  UINT64 Physical;
  UINT64 PageSize;
  UINT64 Tables[4];  // the table pages read on the way (PML4 first); 0 past the leaf
};

// Walks the tables at Cr3 for Linear. Tables are identity-mapped, so their physical
// addresses can be read directly.
Translation TranslateLinear(UINT64 Cr3, UINT64 Linear);

}  // namespace dxe
