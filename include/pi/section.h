// Section headers and types.
#pragma once

#include "pi/guid.h"

// Describes how file sections are laid out and typed. A reader starts at the common header, takes
// the length from SectionSize and the layout from Type, then views the same bytes as one of the
// larger headers, which all begin with that common header.
typedef UINT8 EFI_SECTION_TYPE;

// A search wildcard, not a type stored in a section.
#define EFI_SECTION_ALL 0x00u
#define EFI_SECTION_COMPRESSION 0x01u
#define EFI_SECTION_GUID_DEFINED 0x02u
#define EFI_SECTION_DISPOSABLE 0x03u
#define EFI_SECTION_PE32 0x10u
#define EFI_SECTION_PIC 0x11u
#define EFI_SECTION_TE 0x12u
#define EFI_SECTION_DXE_DEPEX 0x13u
#define EFI_SECTION_VERSION 0x14u
#define EFI_SECTION_USER_INTERFACE 0x15u
#define EFI_SECTION_COMPATIBILITY16 0x16u
#define EFI_SECTION_FIRMWARE_VOLUME_IMAGE 0x17u
#define EFI_SECTION_FREEFORM_SUBTYPE_GUID 0x18u
#define EFI_SECTION_RAW 0x19u
#define EFI_SECTION_PEI_DEPEX 0x1Bu
#define EFI_SECTION_MM_DEPEX 0x1Cu

#define EFI_NOT_COMPRESSED 0x00u
#define EFI_STANDARD_COMPRESSION 0x01u

// Set when the contents cannot be read until the section has been processed.
#define EFI_GUIDED_SECTION_PROCESSING_REQUIRED 0x01u
#define EFI_GUIDED_SECTION_AUTH_STATUS_VALID 0x02u

// Size is a little-endian 24-bit byte count that includes this header.
struct EFI_COMMON_SECTION_HEADER {
  UINT8 Size[3];
  EFI_SECTION_TYPE Type;
};

#pragma pack(push, 1)
// Packed because the data begins at byte 9; natural alignment would pad the header to 12.
struct EFI_COMPRESSION_SECTION {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  UINT32 UncompressedLength;
  UINT8 CompressionType;
};
#pragma pack(pop)

struct EFI_GUID_DEFINED_SECTION {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  EFI_GUID SectionDefinitionGuid;
  // Measured from the start of the section, so format-specific data can sit between this header
  // and the payload.
  UINT16 DataOffset;
  UINT16 Attributes;
};

// Sections start wherever their file does: a GUID-defined header is read through this view.
typedef EFI_GUID_DEFINED_SECTION __attribute__((aligned(1))) UnalignedGuidDefinedSection;

struct EFI_FREEFORM_SUBTYPE_GUID_SECTION {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  EFI_GUID SubTypeGuid;
};

// Assembles the size bytewise, so the header needs no alignment. Bytes 34 12 01 (hex) give 0x34 +
// 0x1200 + 0x10000 = 0x11234.
constexpr UINT32 SectionSize(const EFI_COMMON_SECTION_HEADER* s) {
  return (UINT32)s->Size[0] | ((UINT32)s->Size[1] << 8) | ((UINT32)s->Size[2] << 16);
}

static_assert(sizeof(EFI_COMMON_SECTION_HEADER) == 4, "section header");
static_assert(sizeof(EFI_COMPRESSION_SECTION) == 9, "compression section header");
static_assert(sizeof(EFI_GUID_DEFINED_SECTION) == 24, "GUID-defined section header");
static_assert(offsetof(EFI_GUID_DEFINED_SECTION, SectionDefinitionGuid) == 4, "definition GUID");
static_assert(alignof(UnalignedGuidDefinedSection) == 1, "unaligned view");

// Dependency-expression opcodes.
#define EFI_DEP_BEFORE 0x00u
#define EFI_DEP_AFTER 0x01u
#define EFI_DEP_PUSH 0x02u
#define EFI_DEP_AND 0x03u
#define EFI_DEP_OR 0x04u
#define EFI_DEP_NOT 0x05u
#define EFI_DEP_TRUE 0x06u
#define EFI_DEP_FALSE 0x07u
#define EFI_DEP_END 0x08u
// Schedule on request; it comes first in an expression.
#define EFI_DEP_SOR 0x09u
