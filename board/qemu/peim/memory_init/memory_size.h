// What QEMU tells the firmware about its RAM (the fw_cfg file "etc/e820"), and the range PEI
// gets of it.
#pragma once

#include "pi/base.h"

namespace board {

#define MEMORY_MAX_RANGES 16

struct RamRange {
  UINT64 Base;
  UINT64 Length;
};

struct MemoryMap {
  RamRange Ranges[MEMORY_MAX_RANGES];  // RAM as the machine lists it
  UINT32 RangeCount;
  UINT64 LowTop;     // end of the RAM range holding 16 MiB
  UINT64 HighSize;   // RAM from 4 GiB up
  UINT64 PeiBase;    // permanent memory handed to InstallPeiMemory
  UINT64 PeiLength;
  UINT64 S3Base;     // the region kept for PEI on an S3 resume, right below permanent memory
  UINT64 S3Size;
};

// The RAM entries (type 1) of an e820 table of Size bytes: 20-byte entries of base (u64),
// length (u64) and type (u32). A partial last entry is ignored, empty entries are skipped,
// and entries beyond MEMORY_MAX_RANGES are dropped. Returns the number kept.
UINT32 ParseE820(const UINT8* Data, UINT32 Size, RamRange* Ranges);

// Fills in the rest of Map from its ranges. False when there is no RAM above 16 MiB below
// 4 GiB to give PEI.
bool PlanMemory(MemoryMap* Map);

// True when [Base, Base + Size) lies inside one RAM range of Map, outside the legacy window
// 0xA0000-0xFFFFF.
bool InsideRam(const MemoryMap& Map, UINT64 Base, UINT64 Size);

}  // namespace board
