// The prefix-code check of the decoder's table builder: a set of code lengths makes a table
// only when it is a complete prefix code, its Kraft sum exactly 65536. A looser rule (a sum
// up to 65536) let incomplete sets through, whose tree walks then wrote past the tables.
#include <gtest/gtest.h>

#include <vector>

#include "image/decompress_table.h"

namespace {

struct Case {
  const char* what;
  std::vector<UINT8> lengths;
  UINT32 tableBits;
  bool builds;
};

TEST(DecodeTable, OnlyACompletePrefixCodeMakesATable) {
  const Case cases[] = {
      {"complete", {1, 2, 2}, 8, true},
      {"over-full", {1, 1, 2}, 8, false},
      {"incomplete", {1, 2}, 8, false},
      {"complete with codes in the tree", {1, 2, 3, 4, 5, 6, 7, 8, 9, 9}, 8, true},
      {"incomplete with codes in the tree", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 8, false},
      {"one 16-bit code short", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 12, false},
      {"no lengths", {0, 0, 0}, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<UINT8> scratch(sizeof(DecompressScratch), 0);
    std::vector<UINT16> table((size_t)1 << c.tableBits, 0xBEEF);
    std::vector<UINT16> coded;
    CodeLengths codes = {c.lengths.data(), nullptr, 0, {}};
    for (size_t i = 0; i < c.lengths.size(); ++i) {
      if (c.lengths[i] == 0) continue;
      coded.push_back((UINT16)i);
      codes.PerLength[c.lengths[i]]++;
    }
    codes.Symbols = coded.data();
    codes.Count = (UINT32)coded.size();
    UINT32 bits = 0;
    EXPECT_EQ(c.builds, BuildDecodeTable(reinterpret_cast<DecompressScratch*>(scratch.data()),
                                         (UINT32)c.lengths.size(), codes, 1, c.tableBits, table.data(), &bits) != 0);
  }
}

}  // namespace
