// FFS file header, file types, states and EFI_FV_FILE_INFO.
#pragma once

#include "pi/guid.h"

// These header types are one byte wide, so EFI_FFS_FILE_HEADER packs without padding: 16 + 2 + 1 +
// 1 + 3 + 1 = 24 bytes. EFI_FV_FILE_ATTRIBUTES is 32 bits because it belongs to the in-memory
// EFI_FV_FILE_INFO, not to the flash format.
typedef UINT8 EFI_FV_FILETYPE;
typedef UINT8 EFI_FFS_FILE_ATTRIBUTES;
typedef UINT8 EFI_FFS_FILE_STATE;
typedef UINT32 EFI_FV_FILE_ATTRIBUTES;

// A search wildcard, not a type that a stored file carries.
#define EFI_FV_FILETYPE_ALL 0x00u
#define EFI_FV_FILETYPE_RAW 0x01u
#define EFI_FV_FILETYPE_FREEFORM 0x02u
#define EFI_FV_FILETYPE_SECURITY_CORE 0x03u
#define EFI_FV_FILETYPE_PEI_CORE 0x04u
#define EFI_FV_FILETYPE_DXE_CORE 0x05u
#define EFI_FV_FILETYPE_PEIM 0x06u
#define EFI_FV_FILETYPE_DRIVER 0x07u
#define EFI_FV_FILETYPE_COMBINED_PEIM_DRIVER 0x08u
#define EFI_FV_FILETYPE_APPLICATION 0x09u
#define EFI_FV_FILETYPE_MM 0x0Au
#define EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE 0x0Bu
#define EFI_FV_FILETYPE_COMBINED_MM_DXE 0x0Cu
#define EFI_FV_FILETYPE_MM_CORE 0x0Du
#define EFI_FV_FILETYPE_FFS_PAD 0xF0u
// The dispatcher's search: PEIMs and combined PEIM/drivers.
#define SEARCH_PEIMS 0xFFu

#define FFS_ATTRIB_LARGE_FILE 0x01u
#define FFS_ATTRIB_FIXED 0x04u
// A mask over bits 3-5, not a single flag: the alignment code is (Attributes & 0x38) >> 3, so 0x18
// gives code 3.
#define FFS_ATTRIB_DATA_ALIGNMENT 0x38u
#define FFS_ATTRIB_DATA_ALIGNMENT_2 0x02u
#define FFS_ATTRIB_CHECKSUM 0x40u
// Stands in IntegrityCheck.File when FFS_ATTRIB_CHECKSUM is clear, in place of a sum over the
// file's data.
#define FFS_FIXED_CHECKSUM 0xAAu

// State bits are added as a file moves through its life, so the highest one set gives the current
// state. In a volume with EFI_FVB2_ERASE_POLARITY set, the stored byte is inverted and must be
// flipped before testing.
#define EFI_FILE_HEADER_CONSTRUCTION 0x01u
#define EFI_FILE_HEADER_VALID 0x02u
#define EFI_FILE_DATA_VALID 0x04u
#define EFI_FILE_MARKED_FOR_UPDATE 0x08u
#define EFI_FILE_DELETED 0x10u
#define EFI_FILE_HEADER_INVALID 0x20u

struct EFI_FFS_INTEGRITY_CHECK {
  UINT8 Header;
  UINT8 File;
};

struct EFI_FFS_FILE_HEADER {
  EFI_GUID Name;
  EFI_FFS_INTEGRITY_CHECK IntegrityCheck;
  EFI_FV_FILETYPE Type;
  EFI_FFS_FILE_ATTRIBUTES Attributes;
  UINT8 Size[3];
  EFI_FFS_FILE_STATE State;
};

struct EFI_FV_FILE_INFO {
  EFI_GUID FileName;
  EFI_FV_FILETYPE FileType;
  EFI_FV_FILE_ATTRIBUTES FileAttributes;
  VOID* Buffer;
  UINT32 BufferSize;
};

// A file header may start on any byte (the first file follows the extended header with no
// further alignment), so it is read through this view, which assumes no alignment.
typedef EFI_FFS_FILE_HEADER __attribute__((aligned(1))) UnalignedFfsFileHeader;

// Joins the three little-endian size bytes; {0x34, 0x12, 0x01} gives 0x011234. Each byte is
// widened before its shift, and the result cannot exceed 0xFFFFFF. The size counts the 24-byte
// header as well as the data.
constexpr UINT32 FfsFileSize(const UnalignedFfsFileHeader* f) {
  return (UINT32)f->Size[0] | ((UINT32)f->Size[1] << 8) | ((UINT32)f->Size[2] << 16);
}

static_assert(sizeof(EFI_FFS_FILE_HEADER) == 24, "FFS file header");
static_assert(alignof(UnalignedFfsFileHeader) == 1 && sizeof(UnalignedFfsFileHeader) == 24, "unaligned view");
static_assert(offsetof(EFI_FFS_FILE_HEADER, IntegrityCheck) == 16, "IntegrityCheck");
static_assert(offsetof(EFI_FFS_FILE_HEADER, Type) == 18, "Type");
static_assert(offsetof(EFI_FFS_FILE_HEADER, Attributes) == 19, "Attributes");
static_assert(offsetof(EFI_FFS_FILE_HEADER, Size) == 20, "Size");
static_assert(offsetof(EFI_FFS_FILE_HEADER, State) == 23, "State");
#if defined(__i386__)
// Checked for 32-bit builds only, since Buffer is a pointer. FileAttributes lands at 20 because
// three padding bytes follow the one-byte FileType.
static_assert(offsetof(EFI_FV_FILE_INFO, FileType) == 16, "FileType");
static_assert(offsetof(EFI_FV_FILE_INFO, FileAttributes) == 20, "FileAttributes");
static_assert(offsetof(EFI_FV_FILE_INFO, Buffer) == 24, "Buffer");
static_assert(offsetof(EFI_FV_FILE_INFO, BufferSize) == 28, "BufferSize");
static_assert(sizeof(EFI_FV_FILE_INFO) == 32, "EFI_FV_FILE_INFO");
#endif
