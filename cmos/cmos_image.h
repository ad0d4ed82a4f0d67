// Register lists and the memory image that stands in for the managed range in memory mode.
//
// Every image holds CMOS_HOB_IMAGE_ROOM entries laid out like the default table, so that
// the image keeps serving as that table: entry d (1 <= d < DefaultCount) belongs to the d-th
// register of the managed range that is not reserved, and the reserved registers follow, in
// the order of the reserved list, from entry DefaultCount on. The low byte of an entry is
// the register's value.
#pragma once

#include "pi/ppi/cmos_services.h"

namespace cmos {

// True when Register equals one of List[1] .. List[Count - 1].
bool InList(const UINT16* List, UINT16 Count, UINT16 Register);
// In the preserved list or the reserved list.
bool InEitherList(const CmosServices* This, UINT16 Register);

// A list's registers below 256 as bits, so that a loop over the managed range reads the
// list once instead of once a register. This platform's own lists have theirs made at build
// time; a list of the caller's own is read into a set when a loop needs one.
struct RegisterSet {
  const UINT16* List;
  UINT16 Count;
  UINT32 Bits[8];
};

constexpr void AddToSet(RegisterSet* Set, const UINT16* List, UINT16 Count) {
  for (UINT16 i = 1; i < Count; ++i) {
    if (List[i] < 256) Set->Bits[List[i] >> 5] |= 1u << (List[i] & 31);
  }
}

constexpr RegisterSet MakeRegisterSet(const UINT16* List, UINT16 Count) {
  RegisterSet set = {List, Count, {}};
  AddToSet(&set, List, Count);
  return set;
}

// The set of List: the one made at build time when List is this platform's preserved or
// reserved list, else List read into *Scratch.
const RegisterSet& SetOf(const UINT16* List, UINT16 Count, RegisterSet* Scratch);

// InList(Set.List, Set.Count, Register).
inline bool InSet(const RegisterSet& Set, UINT32 Register) {
  if (Register >= 256) return InList(Set.List, Set.Count, (UINT16)Register);
  return (Set.Bits[Register >> 5] >> (Register & 31)) & 1u;
}

// The first register of [From, To) (To at most 256) whose bit in Bits is Bit; To when none is.
UINT32 NextWithBit(const UINT32* Bits, bool Bit, UINT32 From, UINT32 To);

// The image entry of Register; false when Register lies outside the managed range or its
// entry would lie outside the image (a default table too short for the range).
bool ImageEntry(const CmosServices* This, UINT16 Register, UINT32* Entry);

// A writable copy of the current table in a pool block of its own, tagged so that it can be
// found again once the HOB list has moved (FindMovedImage). Null when there is no pool.
UINT16* AllocateImage(CmosServices* This);
// After the move to permanent memory: when DefaultTable still names a pool copy in the list
// left behind, points it at that copy's place in the live list (the last tagged block).
void FindMovedImage(CmosServices* This);

// True when DefaultTable is a copy that may be written: the CMOS HOB's or one in the pool of
// the current HOB list.
bool HasWritableImage(const CmosServices* This);

}  // namespace cmos
