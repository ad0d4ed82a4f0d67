#include "image/page_tables.h"

#include "core/mem.h"
#include "image/vector_use.h"

namespace {

constexpr UINT64 kPage = 4096;
constexpr UINT32 kEntriesPerPage = 512;
constexpr UINT32 kPageShift = 12, kTwoMbShift = 21, kOneGbShift = 30;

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

constexpr UINT32 kGroup = 8;  // entries a round of the vector loop

// Groups * 8 entries, First, First + Step, ...: two entries a 16-byte store, and one 64-bit
// add a register moves its two entries on by 8 steps, carrying into the upper halves.
__attribute__((noinline)) void StoreEntryGroups(UINT64* Entries, UINT32 Groups, UINT64 First, UINT32 Step) {
  const UINT64 seed[2] = {First, First + Step};
  const UINT64 twoSteps = 2ull * Step;
  UINT64* end = Entries + Groups * kGroup;
  UINTN offset = 0u - static_cast<UINTN>(Groups) * kGroup * sizeof(UINT64);  // up to 0
  __asm__ volatile(
      "movups %[seed], %%xmm0\n\t"
      "movq %[two], %%xmm4\n\t"
      "punpcklqdq %%xmm4, %%xmm4\n\t"
      "movdqa %%xmm0, %%xmm1\n\t"
      "paddq %%xmm4, %%xmm1\n\t"
      "movdqa %%xmm1, %%xmm2\n\t"
      "paddq %%xmm4, %%xmm2\n\t"
      "movdqa %%xmm2, %%xmm3\n\t"
      "paddq %%xmm4, %%xmm3\n\t"
      "paddq %%xmm4, %%xmm4\n\t"
      "paddq %%xmm4, %%xmm4\n"
      "1:\n\t"
      "movups %%xmm0, (%[end],%[i])\n\t"
      "movups %%xmm1, 16(%[end],%[i])\n\t"
      "movups %%xmm2, 32(%[end],%[i])\n\t"
      "movups %%xmm3, 48(%[end],%[i])\n\t"
      "paddq %%xmm4, %%xmm0\n\t"
      "paddq %%xmm4, %%xmm1\n\t"
      "paddq %%xmm4, %%xmm2\n\t"
      "paddq %%xmm4, %%xmm3\n\t"
      "add $64, %[i]\n\t"
      "jnz 1b\n\t"
      "xorps %%xmm0, %%xmm0\n\t"
      "xorps %%xmm1, %%xmm1\n\t"
      "xorps %%xmm2, %%xmm2\n\t"
      "xorps %%xmm3, %%xmm3\n\t"
      "xorps %%xmm4, %%xmm4"
      : [i] "+r"(offset)
      : [end] "r"(end), [seed] "m"(seed), [two] "m"(twoSteps)
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "memory", "cc");
}

// Groups * 8 zero entries: four 16-byte stores of one cleared register a round.
void ClearEntryGroups(UINT64* Entries, UINT32 Groups) {
  UINT64* end = Entries + Groups * kGroup;
  UINTN offset = 0u - static_cast<UINTN>(Groups) * kGroup * sizeof(UINT64);  // up to 0
  __asm__ volatile(
      "xorps %%xmm0, %%xmm0\n"
      "1:\n\t"
      "movups %%xmm0, (%[end],%[i])\n\t"
      "movups %%xmm0, 16(%[end],%[i])\n\t"
      "movups %%xmm0, 32(%[end],%[i])\n\t"
      "movups %%xmm0, 48(%[end],%[i])\n\t"
      "add $64, %[i]\n\t"
      "jnz 1b"
      : [i] "+r"(offset)
      : [end] "r"(end)
      : "xmm0", "memory", "cc");
}

// Count entries, the first First, each 2^Shift bytes above the one before: whole groups
// through the vector loop when Vector says it may run, the rest (and everything on a
// processor without SSE2, which cannot enter long mode anyway) one at a time.
void FillEntries(UINT64* Entries, UINT32 Count, UINT64 First, UINT32 Shift, BOOLEAN Vector) {
  const UINT32 step = 1u << Shift;
  if (Vector && Count >= kGroup) {
    const UINT32 groups = Count / kGroup;
    StoreEntryGroups(Entries, groups, First, step);
    Entries += groups * kGroup;
    First += static_cast<UINT64>(groups * kGroup) << Shift;
    Count %= kGroup;
  }
  for (; Count != 0; Count--, First += step) *Entries++ = First;
}

void ClearEntries(UINT64* Entries, UINT32 Count, BOOLEAN Vector) {
  if (Vector && Count >= kGroup) {
    ClearEntryGroups(Entries, Count / kGroup);
    Entries += Count / kGroup * kGroup;
    Count %= kGroup;
  }
  ClearBytes(Entries, Count * sizeof(UINT64));
}

void FillPml4(UINT64 Block, const TableLayout& l, BOOLEAN Vector) {
  FillEntries(Table(Block), l.Pml4Entries, (Block + kPage) | PAGE_ENTRY_POINTER, kPageShift, Vector);
  ClearEntries(Table(Block) + l.Pml4Entries, kEntriesPerPage - l.Pml4Entries, Vector);
}

// Pointers to the directories first; with 1 GiB pages, leaves beyond the four directories.
void FillPdpt(UINT64 Pdpt, UINT64 Directories, const TableLayout& l, BOOLEAN Vector) {
  UINT64* pdpt = Table(Pdpt);
  FillEntries(pdpt, l.DirectoryPages, Directories | PAGE_ENTRY_POINTER, kPageShift, Vector);
  FillEntries(pdpt + l.DirectoryPages, l.PdptEntries - l.DirectoryPages,
              (static_cast<UINT64>(l.DirectoryPages) << kOneGbShift) | PAGE_ENTRY_LARGE, kOneGbShift, Vector);
  if (l.PdptEntries < kEntriesPerPage) ClearEntries(pdpt + l.PdptEntries, kEntriesPerPage - l.PdptEntries, Vector);
}

// Entry 0 of the first directory leads to the page table; every other entry is a 2 MiB page.
void FillDirectories(UINT64 Directories, UINT64 PageTable, const TableLayout& l, BOOLEAN Vector) {
  UINT64* pd = Table(Directories);
  pd[0] = PageTable | PAGE_ENTRY_POINTER;
  FillEntries(pd + 1, l.DirectoryPages * kEntriesPerPage - 1, (1ull << kTwoMbShift) | PAGE_ENTRY_LARGE,
              kTwoMbShift, Vector);
}

void FillPageTable(UINT64 PageTable, BOOLEAN Vector) {
  FillEntries(Table(PageTable), kEntriesPerPage, PAGE_ENTRY_POINTER, kPageShift, Vector);
}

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
  UINT32 cr4 = 0;
  const BOOLEAN vector = BeginVectorUse(&cr4);
  FillPml4(BlockAddress, l, vector);
  FillPdpt(pdpt, directories, l, vector);
  FillDirectories(directories, pageTable, l, vector);
  FillPageTable(pageTable, vector);
  if (vector) EndVectorUse(cr4);
}
