// What the PEI phase promises the DXE core at the hand-off, checked from inside it.
#pragma once

#include "pi/base.h"

namespace dxe {

struct HandOffState {
  const VOID* HobList;  // RCX at entry
  UINT64 EntryRsp;      // RSP at entry, the return address on top
  UINT64 EntryPoint;    // this image's entry point
  UINT64 EntryRbx;      // the hand-off calls through RBX
  UINT64 EntryRdx;      // the hand-off clears it
};

// Runs and prints every check ("DXE: check ...: ok" or "... FAILED"); true when all passed.
// The HOB list checks run only when RCX names a hand-off HOB, which *HobListUsable tells.
bool RunHandOffChecks(const HandOffState& State, bool* HobListUsable);

}  // namespace dxe
