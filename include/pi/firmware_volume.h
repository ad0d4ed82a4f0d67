// Firmware volume header, block map, extended header and EFI_FV_INFO.
#pragma once

#include "pi/guid.h"

typedef UINT32 EFI_FVB_ATTRIBUTES_2;
// The CAP bits say what a volume can be switched to, while the matching STATUS bits say what is in
// force now; test the STATUS bit before relying on access.
#define EFI_FVB2_READ_DISABLED_CAP 0x00000001u
#define EFI_FVB2_READ_ENABLED_CAP 0x00000002u
#define EFI_FVB2_READ_STATUS 0x00000004u
#define EFI_FVB2_WRITE_DISABLED_CAP 0x00000008u
#define EFI_FVB2_WRITE_ENABLED_CAP 0x00000010u
#define EFI_FVB2_WRITE_STATUS 0x00000020u
#define EFI_FVB2_LOCK_CAP 0x00000040u
#define EFI_FVB2_LOCK_STATUS 0x00000080u
#define EFI_FVB2_STICKY_WRITE 0x00000200u
#define EFI_FVB2_MEMORY_MAPPED 0x00000400u
// When set, erased flash reads as ones, which also decides how the State byte of each file is to
// be read.
#define EFI_FVB2_ERASE_POLARITY 0x00000800u
#define EFI_FVB2_READ_LOCK_CAP 0x00001000u
#define EFI_FVB2_READ_LOCK_STATUS 0x00002000u
#define EFI_FVB2_WRITE_LOCK_CAP 0x00004000u
#define EFI_FVB2_WRITE_LOCK_STATUS 0x00008000u
// The alignment is a power-of-two exponent held from bit 16 up: 0x00030000 >> 16 is 3, and 2^3 is
// 8 bytes.
#define EFI_FVB2_ALIGNMENT_8 0x00030000u
#define EFI_FVB2_WEAK_ALIGNMENT 0x80000000u

// Read as a little-endian word, so the lowest byte, 0x5F, is the first character in flash.
#define EFI_FVH_SIGNATURE 0x4856465Fu  // "_FVH"
#define EFI_FVH_REVISION 0x02u

// A run of NumBlocks equal blocks of Length bytes. The map is a list of such runs closed by an
// entry with both fields 0.
struct EFI_FV_BLOCK_MAP_ENTRY {
  UINT32 NumBlocks;
  UINT32 Length;
};

struct EFI_FIRMWARE_VOLUME_HEADER {
  UINT8 ZeroVector[16];
  EFI_GUID FileSystemGuid;
  UINT64 FvLength;
  UINT32 Signature;
  EFI_FVB_ATTRIBUTES_2 Attributes;
  UINT16 HeaderLength;
  // Chosen so that the 16-bit words of the first HeaderLength bytes sum to zero; changing a header
  // field means recomputing it.
  UINT16 Checksum;
  // Counted from the start of the volume; 0 means there is no extended header, so test it before
  // forming a pointer.
  UINT16 ExtHeaderOffset;
  UINT8 Reserved[1];
  UINT8 Revision;
  // Only the first entry is declared. One run plus the closing entry already makes the header 0x38
  // + 16 = 0x48 bytes, so use HeaderLength and not sizeof to step over it.
  EFI_FV_BLOCK_MAP_ENTRY BlockMap[1];
};

struct EFI_FIRMWARE_VOLUME_EXT_HEADER {
  EFI_GUID FvName;
  UINT32 ExtHeaderSize;
};

// The extended header lies wherever ExtHeaderOffset puts it: read through this view.
typedef EFI_FIRMWARE_VOLUME_EXT_HEADER __attribute__((aligned(1))) UnalignedVolumeExtHeader;

struct EFI_FV_INFO {
  EFI_FVB_ATTRIBUTES_2 FvAttributes;
  EFI_GUID FvFormat;
  EFI_GUID FvName;
  VOID* FvStart;
  UINT64 FvSize;
};

static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, FileSystemGuid) == 0x10, "FileSystemGuid");
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength) == 0x20, "FvLength");
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature) == 0x28, "Signature");
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Attributes) == 0x2C, "Attributes");
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength) == 0x30, "HeaderLength");
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Checksum) == 0x32, "Checksum");
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, ExtHeaderOffset) == 0x34, "ExtHeaderOffset");
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Revision) == 0x37, "Revision");
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, BlockMap) == 0x38, "BlockMap");
static_assert(sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER) == 20, "ext header");
static_assert(alignof(UnalignedVolumeExtHeader) == 1, "unaligned view");
#if defined(__i386__)
static_assert(offsetof(EFI_FV_INFO, FvFormat) == 4, "FvFormat");
static_assert(offsetof(EFI_FV_INFO, FvName) == 20, "FvName");
static_assert(offsetof(EFI_FV_INFO, FvStart) == 36, "FvStart");
static_assert(offsetof(EFI_FV_INFO, FvSize) == 40, "FvSize");
static_assert(sizeof(EFI_FV_INFO) == 48, "EFI_FV_INFO");
#endif
