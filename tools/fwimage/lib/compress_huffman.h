// Code lengths and canonical codes for the encoder's Huffman sets.
#pragma once

#include <cstdint>
#include <vector>

namespace fwimage {

// Lengths (at most MaxLength) of a complete prefix code for the symbols with a nonzero
// frequency; the others get 0. Needs at least two used symbols.
std::vector<uint8_t> HuffmanLengths(const std::vector<uint32_t>& Frequencies, unsigned MaxLength);

// The canonical codes for Lengths, assigned by length and then by symbol, as the decoder
// rebuilds them.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& Lengths);

}  // namespace fwimage
