// The encoder for compression sections of type 1: LZ77 matches coded with per-block
// Huffman tables, the stream the firmware's decoder expands.
#pragma once

#include "tools/fwimage/lib/bytes.h"

namespace fwimage {

// Width of the position-set count field. Four is the published form, with an 8 KiB window,
// that every reader of type-1 sections opens; Five is a variant with a larger window (up
// to 2^19 bytes of distance) that this system's firmware reads too (it tries it first).
enum class PositionBits { Four = 4, Five = 5 };

// Compresses input into a complete stream: the 8-byte size header and the coded data.
Bytes Compress(const Bytes& input, PositionBits form = PositionBits::Five);

}  // namespace fwimage
