#include "tools/fwimage/lib/compress_huffman.h"

#include <algorithm>
#include <queue>

namespace fwimage {
namespace {

// Leaf depths of an unrestricted Huffman tree over the used symbols, in Used order.
std::vector<unsigned> TreeDepths(const std::vector<uint32_t>& freq, const std::vector<unsigned>& used) {
  struct Node {
    uint64_t weight;
    int parent;
  };
  std::vector<Node> nodes;
  using Item = std::pair<uint64_t, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
  for (unsigned s : used) {
    heap.push({freq[s], static_cast<int>(nodes.size())});
    nodes.push_back({freq[s], -1});
  }
  while (heap.size() > 1) {
    Item a = heap.top();
    heap.pop();
    Item b = heap.top();
    heap.pop();
    int id = static_cast<int>(nodes.size());
    nodes.push_back({a.first + b.first, -1});
    nodes[a.second].parent = id;
    nodes[b.second].parent = id;
    heap.push({a.first + b.first, id});
  }
  std::vector<unsigned> depth(used.size());
  for (size_t i = 0; i < used.size(); ++i) {
    for (int n = static_cast<int>(i); nodes[n].parent >= 0; n = nodes[n].parent) depth[i]++;
  }
  return depth;
}

// Per-length leaf counts with depths clamped to MaxLength, then leaves moved between
// lengths until the Kraft sum is exact again: each step drops one leaf at the deepest
// length and splits one shallower leaf in two, which lowers the sum by one unit.
std::vector<unsigned> LimitedCounts(const std::vector<unsigned>& depth, unsigned maxLen) {
  std::vector<unsigned> count(maxLen + 1, 0);
  for (unsigned d : depth) count[std::min(d, maxLen)]++;
  uint64_t sum = 0;
  for (unsigned len = 1; len <= maxLen; ++len) sum += static_cast<uint64_t>(count[len]) << (maxLen - len);
  while (sum > (uint64_t{1} << maxLen)) {
    count[maxLen]--;
    for (unsigned len = maxLen - 1; len > 0; --len) {
      if (count[len] != 0) {
        count[len]--;
        count[len + 1] += 2;
        break;
      }
    }
    sum--;
  }
  return count;
}

// Lengths from per-length counts: the most frequent symbols take the shortest lengths.
std::vector<uint8_t> AssignLengths(const std::vector<uint32_t>& freq, const std::vector<unsigned>& byFrequency,
                                   const std::vector<unsigned>& count) {
  std::vector<uint8_t> lengths(freq.size(), 0);
  size_t next = 0;
  for (unsigned len = 1; len < count.size(); ++len) {
    for (unsigned k = 0; k < count[len]; ++k) lengths[byFrequency[next++]] = static_cast<uint8_t>(len);
  }
  return lengths;
}

uint64_t CodedBits(const std::vector<uint32_t>& freq, const std::vector<uint8_t>& lengths) {
  uint64_t bits = 0;
  for (size_t s = 0; s < freq.size(); ++s) bits += static_cast<uint64_t>(freq[s]) * lengths[s];
  return bits;
}

}  // namespace

// The decoder looks codes up in a table as wide as the set's longest code (up to 12 bits)
// and walks a tree for longer ones. So the narrowest limit up to 12 whose codes cost at
// most 1/256 more bits than the best ones is taken: a small block then gets a table that
// is quick to fill, a large one a table it never has to leave.
std::vector<uint8_t> HuffmanLengths(const std::vector<uint32_t>& freq, unsigned maxLen) {
  std::vector<unsigned> used;
  for (unsigned s = 0; s < freq.size(); ++s) {
    if (freq[s] != 0) used.push_back(s);
  }
  if (used.size() < 2) return std::vector<uint8_t>(freq.size(), 0);
  std::vector<unsigned> depth = TreeDepths(freq, used);
  std::stable_sort(used.begin(), used.end(), [&](unsigned a, unsigned b) { return freq[a] > freq[b]; });
  std::vector<uint8_t> best = AssignLengths(freq, used, LimitedCounts(depth, maxLen));
  uint64_t bestBits = CodedBits(freq, best);
  constexpr unsigned kDecoderTableBits = 12;
  for (unsigned limit = 1; limit < std::min(maxLen, kDecoderTableBits + 1); ++limit) {
    if ((size_t{1} << limit) < used.size()) continue;
    std::vector<uint8_t> narrow = AssignLengths(freq, used, LimitedCounts(depth, limit));
    if (CodedBits(freq, narrow) * 256 <= bestBits * 257) return narrow;
  }
  return best;
}

std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  uint32_t count[17] = {};
  for (uint8_t len : lengths) count[len]++;
  uint32_t start[18] = {};
  for (unsigned len = 1; len <= 16; ++len) start[len + 1] = start[len] + (count[len] << (16 - len));
  std::vector<uint16_t> codes(lengths.size(), 0);
  for (size_t s = 0; s < lengths.size(); ++s) {
    unsigned len = lengths[s];
    if (len == 0) continue;
    codes[s] = static_cast<uint16_t>(start[len] >> (16 - len));
    start[len] += 1u << (16 - len);
  }
  return codes;
}

}  // namespace fwimage
