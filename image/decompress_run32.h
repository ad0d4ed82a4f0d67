// The run loop of 32-bit x86 builds: the common codes of a run written out by hand, as the
// compiler cannot keep the reader, the output and the tables in x86-32's seven registers.
#pragma once

#include "image/decompress.h"

// Coded bytes a code may take (16 bits of character code, 16 of position code, 29 extra)
// beyond a 4-byte window load at its first byte, and the output it may write, the word
// copy's overrun included.
constexpr UINT32 kRunCodeInput = 8;
constexpr UINT32 kRunCodeOutput = 256 + 8;

// The reader, the output and the block's codes left, for a loop that tests its bounds
// once per run of codes that cannot reach them.
struct CodeRun {
  const UINT8* Base;     // the reader stands Bit bits past Base
  UINT32 Bit;
  UINT8* Out;
  const DecompressScratch* Scratch;
  UINT32 Codes;          // the block's codes left
  UINT8* Start;          // the output's first byte: no match may reach before it
  UINT32 TableShift;     // 32 less the character-and-length table's width
  const UINT8* InEnd;
  UINT8* OutEnd;
};

enum class RunStop : UINT32 {
  Done,          // Codes is 0, or the room left holds one code or none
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

// A 32-bit host build (the benchmark's) may ask with DECOMPRESS_HELD_LOOP=1 for the loop
// of decompress_fast32.cpp that holds the reader in a register word in place of this one:
// it takes more instructions a code, which is what the guest pays for, but on an
// out-of-order processor it is faster, as no window load lies between one code's table
// entry and the next.
#if !defined(DECOMPRESS_HELD_LOOP)
#define DECOMPRESS_HELD_LOOP 0
#endif

#if defined(__i386__) && !defined(DECOMPRESS_CHECKED_BUILD) && !DECOMPRESS_HELD_LOOP
#define DECOMPRESS_HAVE_RUN32 1
// Decodes codes in runs, each no longer than its room allows (8 coded bytes past a
// 4-byte load, 264 output bytes per code), until fewer than two codes are left or fit in
// the room, or a code stops it.
RunStop RunCodes(CodeRun* Run);
#else
#define DECOMPRESS_HAVE_RUN32 0
#endif
