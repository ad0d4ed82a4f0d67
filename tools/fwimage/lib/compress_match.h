// LZ77 parsing for the encoder: hash chains with lazy matching.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/fwimage/lib/bytes.h"

namespace fwimage {

// A literal (Symbol below 256, Distance 0) or a match of Symbol - 253 bytes that starts
// Distance bytes back.
struct LzToken {
  uint16_t Symbol;
  uint32_t Distance;
};

constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 256;

// Splits Input into tokens; no match reaches further back than Window bytes.
std::vector<LzToken> ParseMatches(const Bytes& Input, uint32_t Window);

}  // namespace fwimage
