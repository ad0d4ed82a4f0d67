// The run loop of 32-bit x86 builds: the common codes of a run written out by hand, as the
// compiler cannot keep the reader, the output and the tables in x86-32's seven registers.
#pragma once

#include "image/decompress.h"

// A run of codes the caller has bounded: every code may take 8 coded bytes past the
// reader's byte plus a 4-byte load, and write 264 bytes (a 256-byte match and the copy's
// overrun), so the loop tests no input or output bound.
struct CodeRun {
  const UINT8* Base;     // the reader stands Bit bits past Base
  UINT32 Bit;
  UINT8* Out;
  const DecompressScratch* Scratch;
  UINT32 Codes;          // codes left in the run
  UINT8* Start;          // the output's first byte: no match may reach before it
  UINT32 TableShift;     // 32 less the character-and-length table's width
};

enum class RunStop : UINT32 {
  Done,          // Codes is 0
  SlowCode,      // the next code is one the loop leaves to its caller, read from its start:
                 // a code longer than its table's width, or extra bits past the window
  BadDistance,   // a match reaches before Start; the reader stands past its bits, Out at it
};

// The address checker cannot see into the loop's memory accesses: its builds (the fuzz
// harnesses) take the portable path.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DECOMPRESS_CHECKED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DECOMPRESS_CHECKED_BUILD 1
#endif

#if defined(__i386__) && !defined(DECOMPRESS_CHECKED_BUILD)
#define DECOMPRESS_HAVE_RUN32 1
// Decodes codes until Codes is 0 or a code stops it.
RunStop RunCodes(CodeRun* Run);
#else
#define DECOMPRESS_HAVE_RUN32 0
#endif
