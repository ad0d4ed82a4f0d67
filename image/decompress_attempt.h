// One decoding attempt over a whole stream with a given position-count width.
#pragma once

#include "image/decompress.h"

// Clears the scratch, decodes Coded (CodedSize bytes, past the size header) into
// Destination until DestinationSize bytes are written, and returns the bad-table flag:
// nonzero when a block's tables were bad or a match reached before the output's start.
UINT16 RunDecodeAttempt(DecompressScratch* Scratch, const UINT8* Coded, UINT32 CodedSize, UINT8* Destination,
                        UINT32 DestinationSize, UINT8 PositionCountBits);
