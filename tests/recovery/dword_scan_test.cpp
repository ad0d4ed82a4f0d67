// The downward dword search over a large range: the highest match wins, nothing outside the
// range is read as part of it, and the vector form leaves CR4 as it found it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "recovery/dword_scan.h"
#include "tests/sim/machine.h"

namespace {

constexpr uint32_t kValue = 0x0DCA793A;
constexpr uint32_t kOther = 0x0DCA793B;

using Search = const UINT8* (*)(const UINT8*, UINTN, UINT32);

struct Case {
  const char* what;
  size_t count;                // dwords searched, from index 1 (index 0 and count + 1 lie outside)
  std::vector<size_t> places;  // indexes holding the value, 1..count
  size_t want;                 // the index found, 0 for none
};

// 64 dwords make a vector round; 1000 is 15 rounds and 40 below them.
const Case kCases[] = {
    {"none", 1000, {}, 0},
    {"at the top", 1000, {1000}, 1000},
    {"at the bottom", 1000, {1}, 1},
    {"the highest of two in one round", 1000, {900, 930}, 930},
    {"a round's lowest", 1000, {41}, 41},
    {"the top of the part below the rounds", 1000, {40}, 40},
    {"in the rounds over one below them", 1000, {12, 700}, 700},
    {"fewer than a round", 63, {5, 20}, 20},
    {"exactly one round", 64, {1, 64}, 64},
    {"whole rounds only", 640, {65}, 65},
    {"nothing to search", 0, {}, 0},
};

const UINT8* WithSse2(const UINT8* last, UINTN count, UINT32 value) {
  sim::Machine& m = sim::Machine::Get();
  m.cpuid[{0u, 0u}] = {1, 0, 0, 0};
  m.cpuid[{1u, 0u}] = {0, 0, 0, 7u << 24};  // FXSR, SSE, SSE2
  return FindDwordDown(last, count, value);
}

// Without SSE2 (the simulated processor's CPUID is empty), the vector form alone, and the
// choice made on a processor that offers SSE2.
struct Form {
  const char* name;
  Search search;
};
const Form kForms[] = {{"Scalar", &FindDwordDown}, {"Vector", &VectorFindDwordDown}, {"ChosenWithSse2", &WithSse2}};

class DwordScanTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { sim::Machine::Get().Reset(); }
  const UINT8* Find(const UINT8* last, UINTN count, UINT32 value) { return kForms[GetParam()].search(last, count, value); }
};

TEST_P(DwordScanTest, TheHighestMatchInsideTheRangeIsFound) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The value also lies just outside both ends, where the search must not look.
    std::vector<uint32_t> words(c.count + 2, kOther);
    words.front() = words.back() = kValue;
    for (size_t at : c.places) words[at] = kValue;
    const auto* bytes = reinterpret_cast<const UINT8*>(words.data());
    const UINT8* hit = Find(bytes + c.count * 4, c.count, kValue);
    EXPECT_EQ(hit, c.want == 0 ? nullptr : bytes + c.want * 4);
  }
}

// Unaligned ranges too: the vector loads take any address.
TEST_P(DwordScanTest, TheRangeNeedNotBeAligned) {
  std::vector<uint8_t> bytes(4 * 300 + 16, 0);
  for (size_t shift = 0; shift < 4; ++shift) {
    SCOPED_TRACE(shift);
    uint8_t* first = bytes.data() + 1 + shift * 2;
    std::memcpy(first + 4 * 150, &kValue, 4);
    EXPECT_EQ(Find(first + 4 * 299, 300, kValue), first + 4 * 150);
    std::memset(first + 4 * 150, 0, 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, DwordScanTest, ::testing::Range(0, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(kForms[info.param].name); });

// CR4.OSFXSR is raised only for the vector search, and one already set stays set; without
// SSE2, or with CR0.EM or CR0.TS, the search still answers.
TEST(DwordScan, ControlRegistersAreLeftAsFound) {
  struct Env {
    uint32_t edx, cr0, cr4;
  };
  std::vector<uint32_t> words(500, kOther);
  words[321] = kValue;
  const auto* bytes = reinterpret_cast<const UINT8*>(words.data());
  for (const Env& e : {Env{7u << 24, 0, 0}, Env{7u << 24, 0, 0x220}, Env{3u << 24, 0, 0}, Env{7u << 24, 4, 0},
                       Env{7u << 24, 8, 0}}) {
    SCOPED_TRACE(testing::Message() << std::hex << e.edx << " " << e.cr0 << " " << e.cr4);
    sim::Machine& m = sim::Machine::Get();
    m.Reset();
    m.cpuid[{0u, 0u}] = {1, 0, 0, 0};
    m.cpuid[{1u, 0u}] = {0, 0, 0, e.edx};
    m.cr0 = e.cr0;
    m.cr4 = e.cr4;
    EXPECT_EQ(FindDwordDown(bytes + 4 * 499, 500, kValue), bytes + 4 * 321);
    EXPECT_EQ(m.cr4, e.cr4);
    EXPECT_EQ(m.cr0, e.cr0);
  }
}

}  // namespace
