#include "image/page_tables.h"

#include "core/mem.h"

namespace {

constexpr UINT64 kPage = 4096;
constexpr UINT32 kEntriesPerPage = 512;
constexpr UINT32 kPageShift = 12, kTwoMbShift = 21;

// Where each part of the block lies and how many entries it holds.
struct TableLayout {
  UINT32 Width;           // after the clamps: 48 bits, 39 without 1 GiB pages
  UINT32 Pml4Entries;     // N4 = 2^max(0, w - 39), also the PDPT pages
  UINT32 PdptEntries;     // G = 2^(w - 30), one per GiB
  UINT32 DirectoryPages;  // 4 with 1 GiB pages (the first 4 GiB), G without
};

TableLayout LayoutFor(UINT32 Bits, BOOLEAN OneGbPages) {
  TableLayout l;
  const UINT32 limit = OneGbPages ? MAX_PHYSICAL_ADDRESS_BITS : MAX_2MB_PAGE_ADDRESS_BITS;
  l.Width = Bits > limit ? limit : Bits;
  l.Pml4Entries = l.Width > 39 ? 1u << (l.Width - 39) : 1u;
  l.PdptEntries = 1u << (l.Width - 30);
  l.DirectoryPages = OneGbPages ? 4u : l.PdptEntries;
  return l;
}

UINT64* Table(UINT64 Address) { return reinterpret_cast<UINT64*>(static_cast<UINTN>(Address)); }

typedef UINT32 __attribute__((may_alias)) EntryHalf;

// Count entries, the first First, each 2^Shift bytes above the one before. On IA32 a 64-bit
// entry is two 32-bit stores; the upper half changes only when the lower one wraps, so the
// inner loop does nothing but store both halves and advance the lower one.
void FillEntries(UINT64* Entries, UINT32 Count, UINT64 First, UINT32 Shift) {
  EntryHalf* half = reinterpret_cast<EntryHalf*>(Entries);
  UINT32 low = (UINT32)First, high = (UINT32)(First >> 32);
  const UINT32 step = 1u << Shift;
  while (Count != 0) {
    // Entries left below the next 4 GiB boundary (the flag bits lie below the step).
    const UINT32 room = 0u - (low & ~(step - 1));
    UINT32 span = room == 0 ? 1u << (32 - Shift) : room >> Shift;
    if (span > Count) span = Count;
    Count -= span;
    EntryHalf* end = half + 2 * span;
#pragma clang loop unroll_count(8)  // a build for size would not unroll it by itself
    for (; half != end; half += 2, low += step) {
      half[0] = low;
      half[1] = high;
    }
    high++;
  }
}

// 1 GiB leaves for GiB First up to End (both multiples of 4, First at least 4): four to each
// upper half, whose lower halves are always the same four.
void FillGigabyteLeaves(UINT64* Pdpt, UINT32 First, UINT32 End) {
  EntryHalf* half = reinterpret_cast<EntryHalf*>(Pdpt + First);
  for (UINT32 high = First >> 2; high != End >> 2; high++, half += 8) {
    half[0] = 0x00000000u | (UINT32)PAGE_ENTRY_LARGE;
    half[1] = high;
    half[2] = 0x40000000u | (UINT32)PAGE_ENTRY_LARGE;
    half[3] = high;
    half[4] = 0x80000000u | (UINT32)PAGE_ENTRY_LARGE;
    half[5] = high;
    half[6] = 0xC0000000u | (UINT32)PAGE_ENTRY_LARGE;
    half[7] = high;
  }
}

void ClearEntries(UINT64* Entries, UINT32 Count) { ClearBytes(Entries, Count * sizeof(UINT64)); }

void FillPml4(UINT64 Block, const TableLayout& l) {
  FillEntries(Table(Block), l.Pml4Entries, (Block + kPage) | PAGE_ENTRY_POINTER, kPageShift);
  ClearEntries(Table(Block) + l.Pml4Entries, kEntriesPerPage - l.Pml4Entries);
}

// Pointers to the directories first; with 1 GiB pages, leaves beyond the four directories.
void FillPdpt(UINT64 Pdpt, UINT64 Directories, const TableLayout& l) {
  UINT64* pdpt = Table(Pdpt);
  FillEntries(pdpt, l.DirectoryPages, Directories | PAGE_ENTRY_POINTER, kPageShift);
  if (l.PdptEntries > l.DirectoryPages) FillGigabyteLeaves(pdpt, l.DirectoryPages, l.PdptEntries);
  if (l.PdptEntries < kEntriesPerPage) ClearEntries(pdpt + l.PdptEntries, kEntriesPerPage - l.PdptEntries);
}

// Entry 0 of the first directory leads to the page table; every other entry is a 2 MiB page.
void FillDirectories(UINT64 Directories, UINT64 PageTable, const TableLayout& l) {
  UINT64* pd = Table(Directories);
  pd[0] = PageTable | PAGE_ENTRY_POINTER;
  FillEntries(pd + 1, l.DirectoryPages * kEntriesPerPage - 1, (1ull << kTwoMbShift) | PAGE_ENTRY_LARGE,
              kTwoMbShift);
}

void FillPageTable(UINT64 PageTable) { FillEntries(Table(PageTable), kEntriesPerPage, PAGE_ENTRY_POINTER, kPageShift); }

}  // namespace

UINT32 CountPageTablePages(UINT8 PhysicalAddressBits, BOOLEAN OneGbPages) {
  if (PhysicalAddressBits < MIN_PHYSICAL_ADDRESS_BITS) return 0;
  TableLayout l = LayoutFor(PhysicalAddressBits, OneGbPages);
  return 1 + l.Pml4Entries + l.DirectoryPages + 1;
}

void BuildIdentityPageTables(UINT8 PhysicalAddressBits, BOOLEAN OneGbPages, UINT64 BlockAddress) {
  if (PhysicalAddressBits < MIN_PHYSICAL_ADDRESS_BITS) return;
  TableLayout l = LayoutFor(PhysicalAddressBits, OneGbPages);
  const UINT64 pdpt = BlockAddress + kPage;
  const UINT64 directories = pdpt + kPage * l.Pml4Entries;
  const UINT64 pageTable = directories + kPage * l.DirectoryPages;
  FillPml4(BlockAddress, l);
  FillPdpt(pdpt, directories, l);
  FillDirectories(directories, pageTable, l);
  FillPageTable(pageTable);
}
