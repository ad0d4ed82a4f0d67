// The encoder for compression sections of type 1: LZ77 matches coded with per-block
// Huffman tables, the stream the firmware's decoder expands.
#pragma once

#include "tools/fwimage/lib/bytes.h"

namespace fwimage {

// Width of the position-set count field. Five gives the larger window (up to 2^19 bytes
// of distance) and is what the firmware tries first; Four is the older form with an
// 8 KiB window that every reader of the format opens.
enum class PositionBits { Four = 4, Five = 5 };

// Compresses input into a complete stream: the 8-byte size header and the coded data.
Bytes Compress(const Bytes& input, PositionBits form = PositionBits::Five);

}  // namespace fwimage
