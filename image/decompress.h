// The decoder for compression sections of type 1: LZ77 matches coded with per-block
// Huffman tables (a character-and-length set, a position set and an extra set that codes
// the character-and-length code lengths).
#pragma once

#include "pi/status.h"

#define DECOMPRESS_SCRATCH_SIZE 13368u

#define DECOMPRESS_CHAR_SET 510u      // 256 literals, then match lengths 3..256
#define DECOMPRESS_EXTRA_SET 19u
#define DECOMPRESS_POSITION_SET 31u   // the most a 5-bit count can name
#define DECOMPRESS_TREE_NODES 1019u   // twice the largest set, less one
#define DECOMPRESS_CHAR_TABLE_BITS 12u
#define DECOMPRESS_SMALL_TABLE_BITS 8u

// The decoder's work area, supplied by the caller (4-byte aligned). What it holds on entry
// does not matter: each block's header writes the tables and lengths the block reads.
struct DecompressScratch {
  const UINT8* SourceStart;       // first coded byte, just past the 8-byte size header
  UINT8* DestinationStart;
  UINT32 OutputPosition;
  UINT32 InputPosition;           // coded bytes taken into the bit buffer
  UINT16 BitsHeld;
  UINT32 BitBuffer;               // next bits, most significant first
  UINT32 NextByteBuffer;          // the input word the bit buffer was last filled from
  UINT16 BlockCodesLeft;          // 0 stands for 65536 when a block starts
  UINT32 CompressedLeft;
  UINT32 UncompressedSize;
  UINT16 BadTable;
  UINT16 Left[DECOMPRESS_TREE_NODES];
  UINT16 Right[DECOMPRESS_TREE_NODES];
  UINT8 CharLengths[DECOMPRESS_CHAR_SET];
  UINT8 SmallLengths[DECOMPRESS_POSITION_SET];   // the extra set's, then the position set's
  UINT16 CharTable[1u << DECOMPRESS_CHAR_TABLE_BITS];
  UINT16 SmallTable[1u << DECOMPRESS_SMALL_TABLE_BITS];
  UINT8 PositionCountBits;
};

#if defined(__i386__)
static_assert(sizeof(DecompressScratch) == DECOMPRESS_SCRATCH_SIZE, "scratch layout");
#endif
static_assert(sizeof(DecompressScratch) <= DECOMPRESS_SCRATCH_SIZE + 16, "scratch size");

typedef EFI_STATUS(EFIAPI* DECOMPRESS_GET_INFO)(const VOID* Source, UINT32 SourceSize,
                                                UINT32* DestinationSize, UINT32* ScratchSize);
typedef EFI_STATUS(EFIAPI* DECOMPRESS_EXPAND)(const VOID* Source, UINT32 SourceSize, VOID* Destination,
                                              UINT32 DestinationSize, VOID* Scratch, UINT32 ScratchSize);

// Yields the routines of compression type 1 and returns TRUE; any other type returns
// FALSE and leaves both outputs alone.
BOOLEAN GetDecompressRoutines(UINT8 CompressionType, DECOMPRESS_GET_INFO* GetInfo, DECOMPRESS_EXPAND* Expand);

// Reads the sizes a stream needs. ScratchSize is set to the work area's size even when the
// call fails: DECOMPRESS_SCRATCH_SIZE in 32-bit builds, sizeof(DecompressScratch) in any.
//   EFI_SUCCESS            DestinationSize holds the stream's uncompressed size
//   EFI_INVALID_PARAMETER  Source shorter than 8 bytes, or a null argument
EFI_STATUS EFIAPI GetCompressedInfo(const VOID* Source, UINT32 SourceSize, UINT32* DestinationSize,
                                    UINT32* ScratchSize);

// Expands a stream into Destination, trying the 5-bit position-count form first and the
// 4-bit form when that attempt meets a bad table.
//   EFI_SUCCESS            Destination holds the uncompressed bytes (none for size 0)
//   EFI_INVALID_PARAMETER  scratch too small or misaligned, source shorter than its header
//                          says, DestinationSize not the uncompressed size, a null
//                          argument, or a stream that is bad in both forms
EFI_STATUS EFIAPI ExpandCompressed(const VOID* Source, UINT32 SourceSize, VOID* Destination,
                                   UINT32 DestinationSize, VOID* Scratch, UINT32 ScratchSize);
