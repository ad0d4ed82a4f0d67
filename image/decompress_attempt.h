// One decoding attempt over a whole stream with a given position-count width.
#pragma once

#include "image/decompress.h"

// Decodes Coded (CodedSize bytes, past the size header) into
// Destination until DestinationSize bytes are written, and returns the bad-table flag:
// nonzero when a block's tables were bad or a match reached before the output's start.
UINT16 RunDecodeAttempt(DecompressScratch* Scratch, const UINT8* Coded, UINT32 CodedSize, UINT8* Destination,
                        UINT32 DestinationSize, UINT8 PositionCountBits);

// The whole decode with the choice of form: the 5-bit form, and the 4-bit form when the
// 5-bit one meets a bad table; the same result as two whole attempts in that order, but
// a stream whose 5-bit reading fails at its first position set is read only once.
// Returns the bad-table flag of the form used last.
UINT16 RunDecode(DecompressScratch* Scratch, const UINT8* Coded, UINT32 CodedSize, UINT8* Destination,
                 UINT32 DestinationSize);
