#include "board/qemu/peim/memory_init/memory_size.h"

#include "board/qemu/board_map.h"

namespace board {

namespace {

constexpr UINT64 kMiB = 0x100000;
constexpr UINT64 k4GiB = 0x100000000ull;
constexpr UINT64 kPeiMemorySize = 64 * kMiB;
// Permanent memory is taken below 2 GiB, so that its place does not depend on how q35 splits
// a large memory around its PCI hole (low RAM ends between 2 and 2.75 GiB there).
constexpr UINT64 kPeiMemoryLimit = 0x80000000ull;
constexpr UINT32 kE820EntrySize = 20;
constexpr UINT32 kE820Ram = 1;

// The map's fields are little-endian, as this processor reads them, at any alignment.
UINT64 Load64(const UINT8* p) {
  UINT64 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

UINT32 Load32(const UINT8* p) {
  UINT32 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

UINT32 ParseE820(const UINT8* Data, UINT32 Size, RamRange* Ranges) {
  UINT32 count = 0;
  for (UINT32 at = 0; Size - at >= kE820EntrySize && count < MEMORY_MAX_RANGES; at += kE820EntrySize) {
    const UINT8* e = Data + at;
    UINT64 base = Load64(e), length = Load64(e + 8);
    if (Load32(e + 16) != kE820Ram || length == 0 || base + length < base) continue;
    Ranges[count++] = {base, length};
  }
  return count;
}

bool PlanMemory(MemoryMap* Map) {
  Map->LowTop = 0;
  Map->HighSize = 0;
  for (UINT32 i = 0; i < Map->RangeCount; ++i) {
    const RamRange& r = Map->Ranges[i];
    if (r.Base >= k4GiB) Map->HighSize += r.Length;
    if (r.Base <= 16 * kMiB && r.Base + r.Length > 16 * kMiB) Map->LowTop = r.Base + r.Length;
  }
  if (Map->LowTop > k4GiB) Map->LowTop = k4GiB;
  if (Map->LowTop <= 16 * kMiB) return false;
  UINT64 top = Map->LowTop < kPeiMemoryLimit ? Map->LowTop : kPeiMemoryLimit;
  // 64 MiB at the top, or all that lies above 16 MiB on a smaller machine.
  UINT64 spare = top - 16 * kMiB;
  Map->PeiLength = spare < kPeiMemorySize ? spare : kPeiMemorySize;
  Map->PeiBase = top - Map->PeiLength;
  // Permanent memory starts at 16 MiB or higher, so the region below it is always RAM.
  Map->S3Size = BOARD_S3_REGION_SIZE;
  Map->S3Base = Map->PeiBase - Map->S3Size;
  return true;
}

bool InsideRam(const MemoryMap& Map, UINT64 Base, UINT64 Size) {
  if (Size == 0 || Base + Size < Base) return false;
  if (Base < 0x100000 && Base + Size > 0xA0000) return false;
  for (UINT32 i = 0; i < Map.RangeCount; ++i) {
    const RamRange& r = Map.Ranges[i];
    if (Base >= r.Base && Base + Size <= r.Base + r.Length) return true;
  }
  return false;
}

}  // namespace board
