/*
 * Turns the input into literals and back-references in one forward pass. Chains links earlier
 * positions whose first three bytes share a hash, and ParseMatches searches it at each decision
 * point. A position is inserted only after its own search but before the search one byte on, so
 * matches at distance 1 can be found.
 */
#include "tools/fwimage/lib/compress_match.h"

#include <algorithm>

namespace fwimage {
namespace {

constexpr unsigned kMaxHashBits = 16;
constexpr unsigned kMaxChain = 2048;
constexpr unsigned kNiceLength = 256;
constexpr unsigned kLazyLimit = 64;

struct Match {
  unsigned Length = 0;
  uint32_t Distance = 0;
};

// A short match far back costs more bits than its bytes as literals.
bool WorthIt(const Match& m) {
  if (m.Length < kMinMatch) return false;
  if (m.Length == 3) return m.Distance <= 4096;
  if (m.Length == 4) return m.Distance <= 65536;
  return true;
}

class Chains {
 public:
  // Small inputs get a small head table: clearing 2^16 heads would cost more than them.
  Chains(const Bytes& in, uint32_t window)
      : in_(in), window_(window), hashBits_(HashBitsFor(in.size())), head_(size_t{1} << hashBits_, -1),
        prev_(in.size(), -1) {}

  // The last two positions have no three bytes to hash and are left out. Each entry links to the
  // previous head, so a chain runs from the nearest position to the farthest.
  void Insert(size_t i) {
    if (i + kMinMatch > in_.size()) return;
    uint32_t h = Hash(i);
    prev_[i] = head_[h];
    head_[h] = static_cast<int32_t>(i);
  }

  // The longest earlier match for position i (not yet inserted).
  Match Longest(size_t i) const {
    Match best;
    if (i + kMinMatch > in_.size()) return best;
    unsigned limit = static_cast<unsigned>(std::min<size_t>(kMaxMatch, in_.size() - i));
    const uint8_t* cur = &in_[i];
    unsigned chain = kMaxChain;
    for (int32_t c = head_[Hash(i)]; c >= 0 && chain-- > 0; c = prev_[c]) {
      uint32_t dist = static_cast<uint32_t>(i - c);
      // Everything further along the chain is more distant still.
      if (dist > window_) break;
      const uint8_t* cand = &in_[c];
      // To beat the best match, a candidate must also agree at the byte just past that length. The
      // index stays inside the input because a match that reaches the limit ends the loop.
      if (cand[best.Length] != cur[best.Length] || cand[0] != cur[0]) continue;
      unsigned len = 0;
      while (len < limit && cand[len] == cur[len]) ++len;
      if (len > best.Length || (len == best.Length && dist < best.Distance)) best = {len, dist};
      if (len >= std::min(limit, kNiceLength)) break;
    }
    return best;
  }

 private:
  static unsigned HashBitsFor(size_t n) {
    // Picks the smallest table with at least four heads per input byte, within 8 to 16 bits: 1000
    // bytes need 4000 heads, so 12 bits.
    unsigned bits = 8;
    while (bits < kMaxHashBits && (size_t{1} << bits) < 4 * n) ++bits;
    return bits;
  }

  uint32_t Hash(size_t i) const {
    uint32_t v = in_[i] | (in_[i + 1] << 8) | (in_[i + 2] << 16);
    return (v * 2654435761u) >> (32 - hashBits_);
  }

  const Bytes& in_;
  uint32_t window_;
  unsigned hashBits_;
  std::vector<int32_t> head_;
  std::vector<int32_t> prev_;
};

}  // namespace

std::vector<LzToken> ParseMatches(const Bytes& in, uint32_t window) {
  std::vector<LzToken> out;
  Chains chains(in, window);
  size_t i = 0;
  Match cur = chains.Longest(0);
  while (i < in.size()) {
    chains.Insert(i);
    if (!WorthIt(cur)) {
      out.push_back({in[i], 0});
      ++i;
      cur = chains.Longest(i);
      continue;
    }
    // Lazy step: a longer match one byte on wins over this one.
    Match next = cur.Length < kLazyLimit ? chains.Longest(i + 1) : Match{};
    if (WorthIt(next) && next.Length > cur.Length) {
      out.push_back({in[i], 0});
      ++i;
      cur = next;
      continue;
    }
    // Lengths 3 to 256 map to symbols 256 to 509, just above the literals. For "aaaa" the output
    // is the literal 'a', then symbol 256 at distance 1.
    out.push_back({static_cast<uint16_t>(cur.Length + 253), cur.Distance});
    // The covered positions must be inserted too, or later matches could not start inside this
    // one; position i itself went in at the top of the loop.
    for (size_t k = 1; k < cur.Length; ++k) chains.Insert(i + k);
    i += cur.Length;
    cur = chains.Longest(i);
  }
  return out;
}

}  // namespace fwimage
