// Identity page tables: their size per address width, and a walk through the built tables
// as the processor makes it, for every kind of entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>
#include <memory>

#include "image/page_tables.h"
#include "tests/sim/machine.h"

namespace {

// Checks the identity map in two ways: the page count against a table of widths, and the built
// entries by walking them in software. Each build test allocates a Block of the expected page
// count, lets BuildIdentityPageTables fill it, and then follows entries from the first page, which
// is the PML4. The same Width rows drive the count test and the mapping test, so a changed layout
// has to be reflected in both pages and mappedBytes.
struct Width {
  uint8_t bits;
  bool oneGb;
  uint32_t pages;
  uint64_t mappedBytes;  // everything below is mapped, nothing above
};

constexpr uint64_t GiB = 1ull << 30;

const Width kWidths[] = {
    {32, false, 7, 4 * GiB},       {32, true, 7, 4 * GiB},     {36, false, 67, 64 * GiB},
    {36, true, 7, 64 * GiB},       {39, false, 515, 512 * GiB}, {39, true, 7, 512 * GiB},
    {46, false, 515, 512 * GiB},   {46, true, 134, 1ull << 46}, {48, true, 518, 1ull << 48},
    {52, true, 518, 1ull << 48},   {52, false, 515, 512 * GiB},
};

TEST(CountPageTablePages, FollowsTheWidthAndThePageSizes) {
  for (const Width& w : kWidths) EXPECT_EQ(CountPageTablePages(w.bits, w.oneGb), w.pages) << int(w.bits);
}

TEST(CountPageTablePages, WidthsBelow32NeedNoTablesBecauseNoneAreBuilt) {
  for (uint8_t bits : {0, 16, 31}) {
    EXPECT_EQ(CountPageTablePages(bits, false), 0u) << int(bits);
    EXPECT_EQ(CountPageTablePages(bits, true), 0u) << int(bits);
  }
}

TEST(CountPageTablePages, WidthsAbove48CountAs48) {
  for (uint8_t bits : {49, 52, 64, 255}) {
    EXPECT_EQ(CountPageTablePages(bits, true), 518u) << int(bits);
    EXPECT_EQ(CountPageTablePages(bits, false), 515u) << int(bits);
  }
}

// The pages asked for and one guard page after them, all holding what was there before.
class Block {
 public:
  explicit Block(uint32_t pages)
      : pages_(pages), p_(static_cast<uint64_t*>(std::aligned_alloc(4096, (pages + 1) * 4096ull))) {
    std::memset(p_, 0xA5, (pages + 1) * 4096ull);
  }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(p_); }
  ~Block() { std::free(p_); }
  uint64_t Address() const { return (uintptr_t)p_; }
  bool Holds(uint64_t a) const { return a >= Address() && a < Address() + pages_ * 4096ull; }

 private:
  uint32_t pages_;
  uint64_t* p_;
};

uint64_t Entry(uint64_t table, uint64_t index) { return reinterpret_cast<const uint64_t*>((uintptr_t)table)[index]; }

struct Translation {
  bool present;
  uint64_t physical;
  uint64_t pageSize;
};

// The processor's 4-level walk, checking on the way that every entry is one of the two
// forms (pointer 0x003 into the block, leaf 0x003 / 0x083) with nothing else set.
Translation Walk(const Block& block, uint64_t cr3, uint64_t linear) {
  uint64_t table = cr3;
  const unsigned shifts[] = {39, 30, 21, 12};
  for (unsigned level = 0; level < 4; level++) {
    // Each level takes nine bits of the address; 0x200000, for example, has index 0 in the first
    // two levels and index 1 in the page directory.
    const uint64_t e = Entry(table, (linear >> shifts[level]) & 511);
    // Only an all-zero entry counts as unmapped; a nonzero one without the present bit fails the
    // form check below.
    if (e == 0) return {false, 0, 0};
    // The address keeps every bit from 12 up, so a stray high bit shows up as a wrong address.
    const uint64_t low = e & 0xFFF, address = e & ~0xFFFull;
    const bool large = (low & 0x80) != 0;
    EXPECT_TRUE(low == 0x003 || (low == 0x083 && (level == 1 || level == 2))) << std::hex << e;
    if (large || level == 3) {
      const uint64_t size = 1ull << shifts[level];
      EXPECT_EQ(address % size, 0u) << std::hex << e;
      // The offset inside the page is added back: 5 GiB + 123 in a 1 GiB page is base 5 GiB plus
      // 123.
      return {true, address + (linear & (size - 1)), size};
    }
    EXPECT_TRUE(block.Holds(address)) << "pointer leaves the block: " << std::hex << e;
    table = address;
  }
  return {false, 0, 0};
}

TEST(BuildIdentityPageTables, MapsEveryWidthOneToOneWithTheExpectedPageSizes) {
  for (const Width& w : kWidths) {
    SCOPED_TRACE(testing::Message() << int(w.bits) << (w.oneGb ? " bits, 1 GiB pages" : " bits"));
    Block block(w.pages);
    BuildIdentityPageTables(w.bits, w.oneGb, block.Address());
    // The probes sit on both sides of the borders where the page size changes, 2 MiB and 4 GiB,
    // and at the last mapped byte.
    const uint64_t probes[] = {0,         0x1000,          0x1FFFFF,       0x200000,      0x7FFFF000,
                               0xFF000000, 4 * GiB - 1,     4 * GiB,        5 * GiB + 123, w.mappedBytes / 2,
                               w.mappedBytes - 1};
    for (uint64_t linear : probes) {
      if (linear >= w.mappedBytes) continue;
      Translation t = Walk(block, block.Address(), linear);
      ASSERT_TRUE(t.present) << std::hex << linear;
      EXPECT_EQ(t.physical, linear);
      // The first 2 MiB use 4 KiB pages, the rest below 4 GiB uses 2 MiB pages, and 1 GiB pages
      // appear only from 4 GiB up.
      const uint64_t expected = linear < 0x200000 ? 0x1000 : (!w.oneGb || linear < 4 * GiB) ? 0x200000 : GiB;
      EXPECT_EQ(t.pageSize, expected) << std::hex << linear;
    }
    // Nothing beyond the width (or the 39-bit clamp) is mapped.
    if (w.mappedBytes < (1ull << 48)) EXPECT_FALSE(Walk(block, block.Address(), w.mappedBytes).present);
  }
}

TEST(BuildIdentityPageTables, Pml4HoldsOneEntryPerPdptPageAndZerosAfter) {
  Block block(134);
  BuildIdentityPageTables(46, true, block.Address());
  for (uint64_t i = 0; i < 512; i++)
    EXPECT_EQ(Entry(block.Address(), i), i < 128 ? (block.Address() + 4096 * (i + 1)) | 3 : 0) << i;
  // The four page directories follow the 128 PDPT pages; the page table comes last.
  const uint64_t directories = block.Address() + 4096 * 129;
  for (uint64_t k = 0; k < 4; k++) EXPECT_EQ(Entry(block.Address() + 4096, k), (directories + 4096 * k) | 3);
  EXPECT_EQ(Entry(block.Address() + 4096, 4), (4 * GiB) | 0x83);
  // That is page 133 of the block, counted from 0, and so the last of its 134.
  EXPECT_EQ(Entry(directories, 0), (directories + 4 * 4096) | 3);
  EXPECT_EQ(Entry(directories, 1), 0x200000u | 0x83);
}

TEST(BuildIdentityPageTables, UnusedPdptEntriesOfANarrowWidthAreZero) {
  Block block(7);
  BuildIdentityPageTables(32, false, block.Address());
  const uint64_t pdpt = block.Address() + 4096;
  // Four entries of 1 GiB cover the 32-bit range; the rest must have been cleared, since the block
  // started out filled with 0xA5.
  for (uint64_t k = 4; k < 512; k++) ASSERT_EQ(Entry(pdpt, k), 0u) << k;
  for (uint64_t i = 1; i < 512; i++) ASSERT_EQ(Entry(block.Address(), i), 0u) << i;
}

// The whole block as the layout rules give it, worked out here entry by entry: the PML4, the
// PDPT area, the directories (four with 1 GiB pages), the page table of the first 2 MiB.
std::vector<uint64_t> ExpectedBlock(unsigned bits, bool oneGb, uint64_t b) {
  const unsigned w = std::min(bits, oneGb ? 48u : 39u);
  const uint64_t gib = 1ull << (w - 30), pml4 = w > 39 ? 1ull << (w - 39) : 1, dirs = oneGb ? 4 : gib;
  std::vector<uint64_t> e((1 + pml4 + dirs + 1) * 512, 0);
  const uint64_t d = b + 4096 * (1 + pml4), p = d + 4096 * dirs;
  for (uint64_t i = 0; i < pml4; i++) e[i] = (b + 4096 * (i + 1)) | 0x003;
  for (uint64_t g = 0; g < gib; g++) e[512 + g] = g < dirs ? (d + 4096 * g) | 0x003 : (g << 30) | 0x083;
  const uint64_t firstDir = 512 * (1 + pml4);
  for (uint64_t k = 0; k < dirs * 512; k++) e[firstDir + k] = k == 0 ? p | 0x003 : (k << 21) | 0x083;
  for (uint64_t k = 0; k < 512; k++) e[firstDir + dirs * 512 + k] = (k << 12) | 0x003;
  return e;
}

// On a processor with SSE2 (the vector stores, CR4 put back after them) and on one without.
TEST(BuildIdentityPageTables, EveryWidthEqualsTheLayoutWholeAndWritesNothingPastIt) {
  for (bool sse2 : {false, true}) {
    sim::Machine& m = sim::Machine::Get();
    m.Reset();
    m.cr4 = 0x20;
    if (sse2) m.cpuid[{1u, 0u}] = {0, 0, 0, 7u << 24};  // FXSR, SSE, SSE2
    for (unsigned bits = 32; bits <= 52; bits++) {
      for (bool oneGb : {false, true}) {
        SCOPED_TRACE(testing::Message() << bits << (oneGb ? " bits, 1 GiB pages" : " bits") << (sse2 ? ", SSE2" : ""));
        const uint32_t pages = CountPageTablePages((uint8_t)bits, oneGb);
        Block block(pages);
        BuildIdentityPageTables((uint8_t)bits, oneGb, block.Address());
        const std::vector<uint64_t> expected = ExpectedBlock(bits, oneGb, block.Address());
        ASSERT_EQ(expected.size(), pages * 512ull);
        const auto* got = reinterpret_cast<const uint64_t*>(block.Bytes());
        const auto diff = std::mismatch(expected.begin(), expected.end(), got);
        EXPECT_TRUE(diff.first == expected.end()) << "entry " << (diff.first - expected.begin()) << ": 0x" << std::hex
                                                  << *diff.second << " for 0x" << *diff.first;
        const std::vector<uint8_t> guard(4096, 0xA5);
        EXPECT_EQ(std::memcmp(block.Bytes() + pages * 4096ull, guard.data(), 4096), 0) << "written past the block";
        EXPECT_EQ(m.cr4, 0x20u);
      }
    }
  }
}

}  // namespace
