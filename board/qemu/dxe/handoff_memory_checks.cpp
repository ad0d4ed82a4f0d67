// The checks that read the HOB list: the identity map over what DXE must reach, the page
// tables' own memory, and the module HOB of this image.
#include "board/qemu/dxe/handoff_memory_checks.h"

#include "board/qemu/board_map.h"
#include "board/qemu/dxe/dxe_print.h"
#include "board/qemu/dxe/page_walk.h"
#include "board/qemu/dxe/x64_cpu.h"
#include "core/hob_range.h"
#include "pi/hob.h"

namespace dxe {

namespace {

constexpr UINT64 k4GiB = 0x100000000ull;

// Subtracting Base first avoids forming Base + Length, which could wrap. A Length of 0 holds no
// address.
bool Inside(UINT64 At, UINT64 Base, UINT64 Length) { return At >= Base && At - Base < Length; }

// The highest end of system memory below 4 GiB among the resource descriptors.
UINT64 TopOfLowRam(const HobRange& Range) {
  UINT64 top = 0;
  VOID* at = reinterpret_cast<VOID*>(Range.Start);
  while (!EfiError(NextHobOfTypeInRange(Range, EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, &at))) {
    const auto* r = static_cast<const EFI_HOB_RESOURCE_DESCRIPTOR*>(at);
    // The length is tested before the descriptor's own fields are read; a HOB too short for them
    // is passed over.
    if (r->Header.HobLength < sizeof *r || r->ResourceType != EFI_RESOURCE_SYSTEM_MEMORY) continue;
    const UINT64 end = r->PhysicalStart + r->ResourceLength;
    // An end of exactly 4 GiB counts, but a descriptor that crosses it is left out whole. RAM at
    // 0x100000 with length 0x7FF00000 gives 0x80000000. With no match the result stays 0, which
    // the caller must handle.
    if (end <= k4GiB && end > top) top = end;
  }
  return top;
}

// The EfiACPIMemoryNVS allocation that holds Address, as [base, length); length 0 when none.
void NvsAllocationHolding(const HobRange& Range, UINT64 Address, UINT64* Base, UINT64* Length) {
  *Base = *Length = 0;
  VOID* at = reinterpret_cast<VOID*>(Range.Start);
  while (!EfiError(NextHobOfTypeInRange(Range, EFI_HOB_TYPE_MEMORY_ALLOCATION, &at))) {
    const auto* a = static_cast<const EFI_HOB_MEMORY_ALLOCATION*>(at);
    if (a->Header.HobLength < sizeof *a || a->AllocDescriptor.MemoryType != EfiACPIMemoryNVS) continue;
    if (!Inside(Address, a->AllocDescriptor.MemoryBaseAddress, a->AllocDescriptor.MemoryLength)) continue;
    *Base = a->AllocDescriptor.MemoryBaseAddress;
    *Length = a->AllocDescriptor.MemoryLength;
    // The first allocation that holds the address wins. Without one, both outputs keep the 0 set
    // at the start.
    return;
  }
}

struct Probe {
  const char* What;
  UINT64 Address;
};

// Each probe must translate to itself; every table page read on the way must lie in the NVS block.
bool ProbeIdentity(const Probe& P, UINT64 Cr3, UINT64 NvsBase, UINT64 NvsLength) {
  Translation t = TranslateLinear(Cr3, P.Address);
  bool tablesInside = true;
  // Slots the walk did not reach are 0 and are skipped. When NvsLength is 0, any table address
  // counts as outside, so the probe fails even if the translation is right.
  for (UINT64 table : t.Tables)
    if (table != 0 && !Inside(table, NvsBase, NvsLength)) tablesInside = false;
  DebugText("DXE: check identity map at ");
  PrintAddress(P.Address);
  DebugText(" (");
  DebugText(P.What);
  DebugText("): ");
  if (t.Present) {
    DebugText("page of ");
    DebugDecimal(t.PageSize >> 10);
    DebugText(" KiB at ");
    // Taking the offset within the page off the physical address leaves the page's base. For
    // 0xFFFFFFF0 mapped to itself by a 2 MiB page, the offset is 0x1FFFF0 and the base 0xFFE00000.
    PrintAddress(t.Physical - (P.Address & (t.PageSize - 1)));
  } else {
    DebugText("not mapped");
  }
  if (!tablesInside) DebugText(", a table outside the NVS block");
  const bool ok = t.Present && t.Physical == P.Address && tablesInside;
  DebugText(ok ? ": ok\n" : ": FAILED\n");
  return ok;
}

// The width the tables must cover: the first CPU HOB's, else 32 bits; at most 48 bits (what
// 4-level paging reaches), without 1 GiB pages at most 39.
UINT32 MappedWidth(const HobRange& Range) {
  UINT32 bits = 32;
  VOID* at = reinterpret_cast<VOID*>(Range.Start);
  if (!EfiError(NextHobOfTypeInRange(Range, EFI_HOB_TYPE_CPU, &at))) {
    const auto* cpu = static_cast<const EFI_HOB_CPU*>(at);
    if (cpu->Header.HobLength > offsetof(EFI_HOB_CPU, SizeOfMemorySpace)) bits = cpu->SizeOfMemorySpace;
  }
  if (bits > 48) bits = 48;
  if (!HasOneGbPages() && bits > 39) bits = 39;
  return bits;
}

// Nothing lies mapped at the first address past the width.
bool ProbeEnd(UINT64 Cr3, UINT32 Width) {
  // Four-level tables translate 48 bits, so there is no next address to probe at that width.
  // TranslateLinear would ignore bit 48 and look up address 0 instead.
  if (Width >= 48) return true;
  const UINT64 end = 1ull << Width;
  const bool mapped = TranslateLinear(Cr3, end).Present;
  DebugText("DXE: check nothing mapped at ");
  PrintAddress(end);
  DebugText(" (");
  DebugDecimal(Width);
  DebugText(" address bits mapped)");
  DebugText(mapped ? ": mapped: FAILED\n" : ": ok\n");
  return !mapped;
}

const char* LevelName(UINT32 Level) {
  static constexpr const char* kNames[] = {"PML4", "PDPT", "page directory", "page table"};
  return kNames[Level & 3];
}

// Every entry of the tree against the identity map of Width bits.
bool CompareWholeMap(UINT64 Cr3, UINT32 Width, UINT64 NvsBase, UINT64 NvsLength) {
  const bool oneGb = HasOneGbPages();
  const TableWalk w = CompareIdentityMap({Cr3, Width, oneGb, NvsBase, NvsLength});
  DebugText("DXE: check identity map, every entry: ");
  DebugDecimal(Width);
  DebugText(oneGb ? " address bits, 1 GiB pages: " : " address bits, 2 MiB pages: ");
  DebugDecimal(w.Tables);
  DebugText(" tables (the block has ");
  DebugDecimal(NvsLength / 4096);
  DebugText(" pages), ");
  DebugDecimal(w.Entries);
  DebugText(" entries");
  if (w.Wrong != 0) {
    DebugText(", ");
    DebugDecimal(w.Wrong);
    DebugText(" wrong, the first: ");
    DebugText(LevelName(w.Level));
    DebugText(" entry ");
    DebugDecimal(w.Index);
    DebugText(" at ");
    PrintAddress(w.Table + 8 * w.Index);
    DebugText(" for ");
    PrintAddress(w.Linear);
    DebugText(": ");
    PrintHex(w.Found, 16);
    DebugText(", ");
    DebugText(w.Why);
    if (w.Due != 0) {
      DebugText(", due ");
      PrintHex(w.Due, 16);
    }
  }
  const bool ok = w.Wrong == 0 && w.Tables == NvsLength / 4096;
  DebugText(ok ? ": ok\n" : ": FAILED\n");
  return ok;
}

}  // namespace

bool CheckMappings(const VOID* HobList) {
  const HobRange range = HobRangeOf(HobList);
  const auto* handoff = static_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(HobList);
  const UINT64 cr3Value = ReadCr3();
  const UINT64 cr3 = cr3Value & ~0xFFFull;
  UINT64 nvsBase = 0, nvsLength = 0;
  NvsAllocationHolding(range, cr3, &nvsBase, &nvsLength);
  DebugText("DXE: check page tables in EfiACPIMemoryNVS: CR3 ");
  PrintAddress(cr3Value);
  // The PML4 opens the block; CR3 carries no caching bits.
  bool ok = nvsLength != 0 && cr3Value == nvsBase;
  if (nvsLength != 0) {
    DebugText(" in ");
    PrintRange(nvsBase, nvsLength);
  }
  DebugText(ok ? ": ok\n" : ": FAILED\n");
  const UINT64 lowTop = TopOfLowRam(range);
  const UINT32 width = MappedWidth(range);
  const Probe probes[] = {
      {"HOB list", (UINT64)range.Start},
      {"end of the HOB list", handoff->EfiEndOfHobList},
      {"flash", BOARD_FLASH_BASE},
      {"reset vector", 0xFFFFFFF0ull},
      {"top of low RAM", lowTop != 0 ? lowTop - 1 : handoff->EfiMemoryTop - 1},
      {"page 0", 0},
      {"top of the mapped space", width >= 32 && width <= 48 ? (1ull << width) - 1 : 0},
  };
  for (const Probe& p : probes) ok = ProbeIdentity(p, cr3, nvsBase, nvsLength) && ok;
  ok = ProbeEnd(cr3, width) && ok;
  ok = CompareWholeMap(cr3Value, width, nvsBase, nvsLength) && ok;
  return ok;
}

}  // namespace dxe
