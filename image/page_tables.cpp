#include "image/page_tables.h"

namespace {

constexpr UINT64 kPage = 4096;
constexpr UINT32 kEntriesPerPage = 512;

// Where each part of the block lies and how many entries it holds.
struct TableLayout {
  UINT32 Width;           // after the clamp without 1 GiB pages
  UINT32 Pml4Entries;     // N4 = 2^max(0, w - 39), also the PDPT pages
  UINT64 PdptEntries;     // G = 2^(w - 30), one per GiB
  UINT32 DirectoryPages;  // 4 with 1 GiB pages (the first 4 GiB), G without
};

TableLayout LayoutFor(UINT32 Bits, BOOLEAN OneGbPages) {
  TableLayout l;
  l.Width = !OneGbPages && Bits > MAX_2MB_PAGE_ADDRESS_BITS ? MAX_2MB_PAGE_ADDRESS_BITS : Bits;
  l.Pml4Entries = l.Width > 39 ? 1u << (l.Width - 39) : 1u;
  l.PdptEntries = 1ull << (l.Width - 30);
  l.DirectoryPages = OneGbPages ? 4u : (UINT32)l.PdptEntries;
  return l;
}

bool WidthSupported(UINT8 Bits) { return Bits >= MIN_PHYSICAL_ADDRESS_BITS && Bits <= MAX_PHYSICAL_ADDRESS_BITS; }

UINT64* Table(UINT64 Address) { return reinterpret_cast<UINT64*>(static_cast<UINTN>(Address)); }

void FillPml4(UINT64 Block, const TableLayout& l) {
  UINT64* pml4 = Table(Block);
  for (UINT32 i = 0; i < kEntriesPerPage; i++)
    pml4[i] = i < l.Pml4Entries ? (Block + kPage * (i + 1)) | PAGE_ENTRY_POINTER : 0;
}

void FillPdpt(UINT64 Pdpt, UINT64 Directories, const TableLayout& l) {
  UINT64* pdpt = Table(Pdpt);
  const UINT64 slots = (UINT64)l.Pml4Entries * kEntriesPerPage;
  for (UINT64 k = 0; k < slots; k++) {
    if (k < l.DirectoryPages)
      pdpt[k] = (Directories + kPage * k) | PAGE_ENTRY_POINTER;
    else if (k < l.PdptEntries)
      pdpt[k] = (k << 30) | PAGE_ENTRY_LARGE;  // beyond the directories: only with 1 GiB pages
    else
      pdpt[k] = 0;
  }
}

typedef UINT32 __attribute__((may_alias)) EntryHalf;

// Entry 0 of the first directory leads to the page table; every other entry is a 2 MiB page.
// Up to 2^18 entries, so they are counted up rather than shifted into place (a 64-bit shift
// is many instructions on IA32), as 32-bit halves whose upper one changes only once every
// 4 GiB (2048 entries): each entry costs two stores and about one more instruction.
void FillDirectories(UINT64 Directories, UINT64 PageTable, const TableLayout& l) {
  UINT64* pd = Table(Directories);
  const UINT32 entries = l.DirectoryPages * kEntriesPerPage;
  pd[0] = PageTable | PAGE_ENTRY_POINTER;
  EntryHalf* half = reinterpret_cast<EntryHalf*>(pd);
  for (UINT32 k = 1; k < entries;) {
    const UINT32 high = k >> 11;  // (k << 21) >> 32
    const UINT32 spanEnd = (k | 2047u) + 1 < entries ? (k | 2047u) + 1 : entries;
#pragma clang loop unroll_count(8)  // a build for size would not unroll it by itself
    for (UINT32 low = (k << 21) | (UINT32)PAGE_ENTRY_LARGE; k < spanEnd; ++k, low += 1u << 21) {
      half[2 * k] = low;
      half[2 * k + 1] = high;
    }
  }
}

void FillPageTable(UINT64 PageTable) {
  UINT64* pt = Table(PageTable);
  for (UINT32 k = 0; k < kEntriesPerPage; k++) pt[k] = ((UINT64)k * kPage) | PAGE_ENTRY_POINTER;
}

}  // namespace

UINT32 CountPageTablePages(UINT8 PhysicalAddressBits, BOOLEAN OneGbPages) {
  if (!WidthSupported(PhysicalAddressBits)) return 0;
  TableLayout l = LayoutFor(PhysicalAddressBits, OneGbPages);
  return 1 + l.Pml4Entries + l.DirectoryPages + 1;
}

void BuildIdentityPageTables(UINT8 PhysicalAddressBits, BOOLEAN OneGbPages, UINT64 BlockAddress) {
  if (!WidthSupported(PhysicalAddressBits)) return;
  TableLayout l = LayoutFor(PhysicalAddressBits, OneGbPages);
  const UINT64 pdpt = BlockAddress + kPage;
  const UINT64 directories = pdpt + kPage * l.Pml4Entries;
  const UINT64 pageTable = directories + kPage * l.DirectoryPages;
  FillPml4(BlockAddress, l);
  FillPdpt(pdpt, directories, l);
  FillDirectories(directories, pageTable, l);
  FillPageTable(pageTable);
}
