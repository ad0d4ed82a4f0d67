// The variable store's on-flash format: geometry, block map, record header and flag bits.
#pragma once

#include "pi/base.h"

// Where the board's store lies and how it is divided into erase blocks.
#define NVRAM_STORE_BASE 0xFF580000u
#define NVRAM_BLOCK_COUNT 6u
#define NVRAM_BLOCK_SIZE 0x10000u

// Block map: a u16 signature followed by one 8-byte entry per block, at the store's end.
#define NVRAM_BLOCK_MAP_SIGNATURE 0x5A0Fu
#define BLOCK_NEXT_IS_GAP 0x01u
#define BLOCK_IS_GAP 0x02u
#define NVRAM_MAP_ENTRY_SIZE 8u
#define NVRAM_MAP_DATA_END 4u  // offset of DataEnd inside an entry

// Record header: Size in bits 0-23, State in bits 24-31.
#define NVRAM_ERASED_HEADER 0xFFFFFFFFu
#define NVRAM_SIZE_MASK 0x00FFFFFFu
#define RECORD_ACTIVE 0x01u
#define RECORD_GUID_KEY 0x02u
#define RECORD_EXTENDED 0x04u
#define NVRAM_RECORD_ACTIVE_BIT 0x01000000u  // RECORD_ACTIVE inside the header word

// Fixed fields of a record, from its first byte.
#define NVRAM_RECORD_HEADER_SIZE 4u
#define NVRAM_RECORD_GUID 5u
#define NVRAM_EXTENSION_SIZE 4u

// The name-attributes byte in front of the name.
#define NAME_NARROW 0x01u
#define NAME_RUNTIME 0x02u
#define NAME_BOOT_SERVICE 0x04u
#define NAME_TIME_AUTH 0x08u

// The key byte that stands for a GUID with no key.
#define NO_GUID_KEY 0xFFu

namespace nvram {

// Offset of the block map's signature, which is also where the record area ends.
constexpr UINT32 MapStart(UINT32 BlockCount, UINT32 BlockSize) {
  return BlockCount * BlockSize - NVRAM_MAP_ENTRY_SIZE * BlockCount - 2;
}

// Offset of block map entry i.
constexpr UINT32 MapEntry(UINT32 BlockCount, UINT32 BlockSize, UINT32 i) {
  return BlockCount * BlockSize - NVRAM_MAP_ENTRY_SIZE * BlockCount + NVRAM_MAP_ENTRY_SIZE * i;
}

static_assert(MapStart(NVRAM_BLOCK_COUNT, NVRAM_BLOCK_SIZE) == 0x5FFCE, "map signature offset");
static_assert(MapEntry(NVRAM_BLOCK_COUNT, NVRAM_BLOCK_SIZE, 0) == 0x5FFD0, "first map entry");

// The header is valid when the nibbles of the word, with RECORD_ACTIVE taken as set, sum
// to a multiple of 16: a writer may clear that bit afterwards without breaking the check.
constexpr bool HeaderValid(UINT32 Header) {
  const UINT32 h = Header | NVRAM_RECORD_ACTIVE_BIT;
  // Each byte of pairs holds the sum of its two nibbles (at most 30); the multiply adds the
  // four bytes into the top one (at most 120).
  const UINT32 pairs = (h & 0x0F0F0F0Fu) + ((h >> 4) & 0x0F0F0F0Fu);
  return (((pairs * 0x01010101u) >> 24) & 0xF) == 0;
}

static_assert(HeaderValid(0xA3000030) && HeaderValid(0xA2000030) && !HeaderValid(0xA1000030), "header check");
static_assert(!HeaderValid(0xFFFFFFFF) && HeaderValid(0x0F000001), "nibble sums");

}  // namespace nvram
