#include "board/qemu/peim/memory_init/memory_size.h"

#include "core/processor.h"

namespace board {

namespace {

constexpr UINT64 kMiB = 0x100000;
constexpr UINT64 kPeiMemorySize = 64 * kMiB;
// Permanent memory is taken below 2 GiB, so that its place does not depend on how q35 splits
// a large memory around its PCI hole (low RAM ends between 2 and 2.75 GiB there).
constexpr UINT64 kPeiMemoryLimit = 0x80000000ull;

UINT8 ReadCmos(UINT8 Index) {
  PortWrite8(0x70, Index);
  return PortRead8(0x71);
}

}  // namespace

void ReadCmosMemoryCounts(UINT32* Above16M, UINT32* Above4G) {
  *Above16M = ReadCmos(0x34) | ((UINT32)ReadCmos(0x35) << 8);
  *Above4G = ReadCmos(0x5B) | ((UINT32)ReadCmos(0x5C) << 8) | ((UINT32)ReadCmos(0x5D) << 16);
}

bool PlanMemory(UINT32 Above16M, UINT32 Above4G, MemoryMap* Map) {
  Map->LowTop = 16 * kMiB + ((UINT64)Above16M << 16);
  Map->HighSize = (UINT64)Above4G << 16;
  if (Above16M == 0) return false;
  UINT64 top = Map->LowTop < kPeiMemoryLimit ? Map->LowTop : kPeiMemoryLimit;
  // 64 MiB at the top, or all that lies above 16 MiB on a smaller machine.
  UINT64 spare = top - 16 * kMiB;
  Map->PeiLength = spare < kPeiMemorySize ? spare : kPeiMemorySize;
  if (Map->PeiLength == 0) return false;
  Map->PeiBase = top - Map->PeiLength;
  return true;
}

}  // namespace board
