/*
 * Reads live 4-level page tables in two ways: one follows a single linear address from CR3 to its
 * leaf, the other recurses through the tree and holds each entry it reaches against the value an
 * identity map calls for. The comparison keeps its tally in one result object, with details of the
 * first mismatch alone. It enters a child table only after the pointer has passed the flag and
 * range checks, so a bad pointer costs one mismatch and its subtree is not read.
 */
#include "board/qemu/dxe/page_walk.h"

namespace dxe {

namespace {

constexpr UINT64 kAddressMask = 0x000FFFFFFFFFF000ull;
constexpr UINT32 kShifts[4] = {39, 30, 21, 12};
// Accessed and Dirty: the processor sets them in the entries it uses.
constexpr UINT64 kProcessorBits = 0x60;
constexpr UINT64 kPointer = 0x003, kLargeLeaf = 0x083;
constexpr UINT64 k2MiB = 1ull << 21, k4GiB = 1ull << 32;

const volatile UINT64* Entries(UINT64 Table) { return reinterpret_cast<const volatile UINT64*>(Table); }

class Walker {
 public:
  explicit Walker(const IdentityMapPromise& P) : p_(P), end_(1ull << P.Width) {}

  TableWalk Run() {
    w_ = TableWalk{0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr};
    const UINT64 pml4 = p_.Cr3 & kAddressMask;
    if (!InBlock(pml4)) {
      Wrong(0, pml4, 0, 0, p_.Cr3, 0, "CR3 outside the page-table block");
      return w_;
    }
    Walk(0, pml4, 0);
    return w_;
  }

 private:
  // The base is compared first, so the subtraction cannot wrap, and no sum of base and length is
  // formed that could overflow.
  bool InBlock(UINT64 Table) const { return Table >= p_.BlockBase && Table - p_.BlockBase < p_.BlockLength; }

  // What entry Index of a level-Level table maps from Linear on must be: a pointer, a leaf
  // (its value), or nothing (0).
  enum Kind { kNothing, kTable, kLeaf };
  Kind Expect(UINT32 Level, UINT64 Linear, UINT64* Due) const {
    *Due = 0;
    if (Linear >= end_) return kNothing;
    if (Level == 3) {
      *Due = Linear | kPointer;
      return kLeaf;
    }
    // At level 2, address 0x200000 is due as the leaf 0x200083, while address 0 needs a page table
    // because the first 2 MiB use 4 KiB pages.
    const bool large = (Level == 1 && p_.OneGbPages && Linear >= k4GiB) || (Level == 2 && Linear >= k2MiB);
    if (!large) return kTable;
    *Due = Linear | kLargeLeaf;
    return kLeaf;
  }

  void Wrong(UINT32 Level, UINT64 Table, UINT32 Index, UINT64 Linear, UINT64 Found, UINT64 Due, const char* Why) {
    if (w_.Wrong++ != 0) return;
    w_.Level = Level;
    w_.Table = Table;
    w_.Index = Index;
    w_.Linear = Linear;
    w_.Found = Found;
    w_.Due = Due;
    w_.Why = Why;
  }

  void Walk(UINT32 Level, UINT64 Table, UINT64 Base) {
    w_.Tables++;
    for (UINT32 i = 0; i < 512; i++) {
      const UINT64 linear = Base + ((UINT64)i << kShifts[Level]);
      const UINT64 entry = Entries(Table)[i];
      UINT64 due = 0;
      const Kind kind = Expect(Level, linear, &due);
      w_.Entries++;
      if (kind == kNothing) {
        if (entry != 0) Wrong(Level, Table, i, linear, entry, 0, "an entry where nothing is mapped");
      } else if (kind == kLeaf) {
        if ((entry & ~kProcessorBits) != due) Wrong(Level, Table, i, linear, entry, due, "a wrong leaf");
      } else if ((entry & ~kAddressMask & ~kProcessorBits) != kPointer) {
        Wrong(Level, Table, i, linear, entry, 0, "not a pointer with flags 0x003");
      } else if (!InBlock(entry & kAddressMask)) {
        Wrong(Level, Table, i, linear, entry, 0, "a pointer to a table outside the block");
      } else {
        // The recursion ends at level 3 at the latest, since Expect never answers kTable there.
        Walk(Level + 1, entry & kAddressMask, linear);
      }
    }
  }

  const IdentityMapPromise& p_;
  const UINT64 end_;
  TableWalk w_;
};

}  // namespace

Translation TranslateLinear(UINT64 Cr3, UINT64 Linear) {
  Translation t{false, 0, 0, {0, 0, 0, 0}};
  UINT64 table = Cr3 & kAddressMask;
  for (UINT32 level = 0; level < 4; level++) {
    t.Tables[level] = table;
    const UINT64 entry = Entries(table)[(Linear >> kShifts[level]) & 511];
    if ((entry & 1) == 0) return t;
    // Bit 7 means Page Size at levels 1 and 2 only; in a 4 KiB entry it is a memory-type bit
    // (PAT).
    const bool leaf = level == 3 || ((level == 1 || level == 2) && (entry & 0x80) != 0);
    if (leaf) {
      t.PageSize = 1ull << kShifts[level];
      // With a 2 MiB leaf 0x200083 and Linear 0x212345, the base 0x200000 plus the offset 0x12345
      // gives 0x212345.
      t.Physical = (entry & kAddressMask & ~(t.PageSize - 1)) + (Linear & (t.PageSize - 1));
      t.Present = true;
      return t;
    }
    table = entry & kAddressMask;
  }
  return t;
}

TableWalk CompareIdentityMap(const IdentityMapPromise& Promise) { return Walker(Promise).Run(); }

}  // namespace dxe
