// What QEMU tells the firmware about its RAM, and the range PEI gets of it.
#pragma once

#include "pi/base.h"

namespace board {

struct MemoryMap {
  UINT64 LowTop;     // end of RAM below 4 GiB
  UINT64 HighSize;   // RAM from 4 GiB up
  UINT64 PeiBase;    // permanent memory handed to InstallPeiMemory
  UINT64 PeiLength;
};

// The ranges for the CMOS counts: Above16M is RAM above 16 MiB and Above4G RAM above 4 GiB,
// both in 64 KiB units. False when there is no RAM above 16 MiB to give PEI.
bool PlanMemory(UINT32 Above16M, UINT32 Above4G, MemoryMap* Map);

// Reads the counts from CMOS (0x34/0x35 and 0x5B..0x5D).
void ReadCmosMemoryCounts(UINT32* Above16M, UINT32* Above4G);

}  // namespace board
