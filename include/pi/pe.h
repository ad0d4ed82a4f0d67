// PE/COFF and TE image headers, as the loader and the tools read them.
#pragma once

#include "pi/base.h"

// Signatures are compared as little-endian numbers, so the first character is the low byte: "M" is
// 0x4D and "Z" is 0x5A.
#define EFI_IMAGE_DOS_SIGNATURE 0x5A4Du  // "MZ"
#define EFI_IMAGE_NT_SIGNATURE 0x00004550u  // "PE\0\0"
#define EFI_TE_IMAGE_HEADER_SIGNATURE 0x5A56u  // "VZ"

#define IMAGE_FILE_MACHINE_I386 0x014Cu
#define IMAGE_FILE_MACHINE_IA64 0x0200u
#define IMAGE_FILE_MACHINE_EBC 0x0EBCu
#define IMAGE_FILE_MACHINE_X64 0x8664u

// Magic selects between the two optional-header layouts. Read it before any field whose offset
// differs between them, such as ImageBase or NumberOfRvaAndSizes.
#define EFI_IMAGE_NT_OPTIONAL_HDR32_MAGIC 0x010Bu
#define EFI_IMAGE_NT_OPTIONAL_HDR64_MAGIC 0x020Bu

// With this bit set the image carries no fix-ups and can run only at its ImageBase.
#define EFI_IMAGE_FILE_RELOCS_STRIPPED 0x0001u

#define EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION 10u
#define EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER 11u
#define EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER 12u
#define EFI_IMAGE_SUBSYSTEM_SAL_RUNTIME_DRIVER 13u

#define EFI_IMAGE_NUMBER_OF_DIRECTORY_ENTRIES 16u
#define EFI_IMAGE_DIRECTORY_ENTRY_EXPORT 0u
#define EFI_IMAGE_DIRECTORY_ENTRY_IMPORT 1u
#define EFI_IMAGE_DIRECTORY_ENTRY_RESOURCE 2u
#define EFI_IMAGE_DIRECTORY_ENTRY_EXCEPTION 3u
#define EFI_IMAGE_DIRECTORY_ENTRY_SECURITY 4u
// An index into DataDirectory, valid only when NumberOfRvaAndSizes is greater than it; for this
// entry the count must be at least 6.
#define EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC 5u
#define EFI_IMAGE_DIRECTORY_ENTRY_DEBUG 6u

#define EFI_IMAGE_SCN_CNT_CODE 0x00000020u
#define EFI_IMAGE_SCN_CNT_INITIALIZED_DATA 0x00000040u
#define EFI_IMAGE_SCN_CNT_UNINITIALIZED_DATA 0x00000080u
#define EFI_IMAGE_SCN_MEM_EXECUTE 0x20000000u
#define EFI_IMAGE_SCN_MEM_READ 0x40000000u
#define EFI_IMAGE_SCN_MEM_WRITE 0x80000000u

// The type sits in the top four bits of each 16-bit relocation entry. ABSOLUTE entries are padding
// and change nothing, HIGHLOW adds the load delta to a 32-bit value and DIR64 adds it to a 64-bit
// one.
#define EFI_IMAGE_REL_BASED_ABSOLUTE 0u
#define EFI_IMAGE_REL_BASED_HIGH 1u
#define EFI_IMAGE_REL_BASED_LOW 2u
#define EFI_IMAGE_REL_BASED_HIGHLOW 3u
// Takes two entries: the one after it holds the low half of the address and is not a relocation of
// its own, so a loop must skip it.
#define EFI_IMAGE_REL_BASED_HIGHADJ 4u
#define EFI_IMAGE_REL_BASED_DIR64 10u

#define EFI_IMAGE_DEBUG_TYPE_CODEVIEW 2u
// The signature decides where the symbol file's path begins: 16 bytes into an NB10 record and 24
// bytes into an RSDS record, which stores a GUID.
#define CODEVIEW_SIGNATURE_NB10 0x3031424Eu  // "NB10"
#define CODEVIEW_SIGNATURE_RSDS 0x53445352u  // "RSDS"

#define EFI_IMAGE_SIZEOF_SHORT_NAME 8u
// This and the next mask have the same value but test different fields, Name and OffsetToData.
// Clear the bit before using the rest as an offset.
#define EFI_IMAGE_RESOURCE_NAME_IS_STRING 0x80000000u
#define EFI_IMAGE_RESOURCE_DATA_IS_DIRECTORY 0x80000000u

struct EFI_IMAGE_DOS_HEADER {
  UINT16 e_magic;
  UINT16 e_cblp, e_cp, e_crlc, e_cparhdr, e_minalloc, e_maxalloc, e_ss, e_sp, e_csum, e_ip, e_cs,
      e_lfarlc, e_ovno;
  UINT16 e_res[4];
  UINT16 e_oemid, e_oeminfo;
  UINT16 e_res2[10];
  // File offset of the PE signature. A file may instead begin with the PE signature or a TE
  // header, so check e_magic before using this.
  UINT32 e_lfanew;
};

struct EFI_IMAGE_FILE_HEADER {
  UINT16 Machine;
  UINT16 NumberOfSections;
  UINT32 TimeDateStamp;
  UINT32 PointerToSymbolTable;
  UINT32 NumberOfSymbols;
  // Needed to find the section table, which follows the optional header at e_lfanew + 24 +
  // SizeOfOptionalHeader: with e_lfanew 0x80 and size 0xE0 it starts at 0x178.
  UINT16 SizeOfOptionalHeader;
  UINT16 Characteristics;
};

// VirtualAddress is relative to the image base and Size is in bytes; a Size of 0 means the table
// is absent. The security entry is the exception, as its address is a file offset.
struct EFI_IMAGE_DATA_DIRECTORY {
  UINT32 VirtualAddress;
  UINT32 Size;
};

struct EFI_IMAGE_OPTIONAL_HEADER32 {
  UINT16 Magic;
  UINT8 MajorLinkerVersion, MinorLinkerVersion;
  UINT32 SizeOfCode, SizeOfInitializedData, SizeOfUninitializedData;
  UINT32 AddressOfEntryPoint;
  UINT32 BaseOfCode;
  // PE32 only. These 4 bytes plus the 4-byte ImageBase fill the same 8 bytes as the 64-bit
  // ImageBase of PE32+, which is why SectionAlignment is at 32 in both.
  UINT32 BaseOfData;
  // The address the image was linked for. The load address minus this value is the delta that the
  // relocations add.
  UINT32 ImageBase;
  UINT32 SectionAlignment, FileAlignment;
  UINT16 MajorOperatingSystemVersion, MinorOperatingSystemVersion;
  UINT16 MajorImageVersion, MinorImageVersion;
  UINT16 MajorSubsystemVersion, MinorSubsystemVersion;
  UINT32 Win32VersionValue;
  // The span of the image in memory, sections and zero-filled space included, so it can exceed the
  // file's size.
  UINT32 SizeOfImage;
  UINT32 SizeOfHeaders;
  UINT32 CheckSum;
  UINT16 Subsystem;
  UINT16 DllCharacteristics;
  UINT32 SizeOfStackReserve, SizeOfStackCommit, SizeOfHeapReserve, SizeOfHeapCommit;
  UINT32 LoaderFlags;
  // Bounds the directory entries that are really there; the array below always declares 16.
  UINT32 NumberOfRvaAndSizes;
  EFI_IMAGE_DATA_DIRECTORY DataDirectory[EFI_IMAGE_NUMBER_OF_DIRECTORY_ENTRIES];
};

#pragma pack(push, 4)
// The pack lowers the alignment of the 64-bit fields to 4 without moving any of them. They are
// plain uint64_t so that the pack takes effect.
struct EFI_IMAGE_OPTIONAL_HEADER64 {
  UINT16 Magic;
  UINT8 MajorLinkerVersion, MinorLinkerVersion;
  UINT32 SizeOfCode, SizeOfInitializedData, SizeOfUninitializedData;
  UINT32 AddressOfEntryPoint;
  UINT32 BaseOfCode;
  uint64_t ImageBase;
  UINT32 SectionAlignment, FileAlignment;
  UINT16 MajorOperatingSystemVersion, MinorOperatingSystemVersion;
  UINT16 MajorImageVersion, MinorImageVersion;
  UINT16 MajorSubsystemVersion, MinorSubsystemVersion;
  UINT32 Win32VersionValue;
  UINT32 SizeOfImage;
  UINT32 SizeOfHeaders;
  UINT32 CheckSum;
  UINT16 Subsystem;
  UINT16 DllCharacteristics;
  // The two layouts part here, at offset 72: four 8-byte sizes replace four 4-byte ones, which
  // moves NumberOfRvaAndSizes from 92 to 108.
  uint64_t SizeOfStackReserve, SizeOfStackCommit, SizeOfHeapReserve, SizeOfHeapCommit;
  UINT32 LoaderFlags;
  UINT32 NumberOfRvaAndSizes;
  EFI_IMAGE_DATA_DIRECTORY DataDirectory[EFI_IMAGE_NUMBER_OF_DIRECTORY_ENTRIES];
};
#pragma pack(pop)

struct EFI_IMAGE_NT_HEADERS32 {
  UINT32 Signature;
  EFI_IMAGE_FILE_HEADER FileHeader;
  EFI_IMAGE_OPTIONAL_HEADER32 OptionalHeader;
};

#pragma pack(push, 4)
// Signature and FileHeader match the 32-bit form, so a reader can use either type up to offset 24
// and then choose by Magic.
struct EFI_IMAGE_NT_HEADERS64 {
  UINT32 Signature;
  EFI_IMAGE_FILE_HEADER FileHeader;
  EFI_IMAGE_OPTIONAL_HEADER64 OptionalHeader;
};
#pragma pack(pop)

struct EFI_IMAGE_SECTION_HEADER {
  // A name of exactly eight characters has no terminating zero, so comparisons must be bounded.
  UINT8 Name[EFI_IMAGE_SIZEOF_SHORT_NAME];
  UINT32 VirtualSize;  // Misc.VirtualSize
  UINT32 VirtualAddress;
  // When this is smaller than VirtualSize the rest of the section is zero-filled: 0x1000 raw bytes
  // for a VirtualSize of 0x1800 leave 0x800 to clear.
  UINT32 SizeOfRawData;
  UINT32 PointerToRawData;
  UINT32 PointerToRelocations;
  UINT32 PointerToLinenumbers;
  UINT16 NumberOfRelocations;
  UINT16 NumberOfLinenumbers;
  UINT32 Characteristics;
};

// Heads a block of 16-bit entries for one page. SizeOfBlock includes these 8 bytes, so a size of
// 12 means two entries. With VirtualAddress 0x1000, entry 0x3010 is type 3 at offset 0x010 and
// patches 0x1010. A SizeOfBlock below 8 must end the walk, or it would not advance.
struct EFI_IMAGE_BASE_RELOCATION {
  UINT32 VirtualAddress;
  UINT32 SizeOfBlock;
};

struct EFI_IMAGE_DEBUG_DIRECTORY_ENTRY {
  UINT32 Characteristics;
  UINT32 TimeDateStamp;
  UINT16 MajorVersion;
  UINT16 MinorVersion;
  UINT32 Type;
  UINT32 SizeOfData;
  // Usable once the image is loaded, while FileOffset serves a reader that has only the file.
  UINT32 RVA;  // AddressOfRawData
  UINT32 FileOffset;  // PointerToRawData
};

struct EFI_IMAGE_RESOURCE_DIRECTORY {
  UINT32 Characteristics;
  UINT32 TimeDateStamp;
  UINT16 MajorVersion;
  UINT16 MinorVersion;
  // The named entries come first and the numbered ones follow, so the array after this header
  // holds the sum of both counts.
  UINT16 NumberOfNamedEntries;
  UINT16 NumberOfIdEntries;
};

struct EFI_IMAGE_RESOURCE_DIRECTORY_ENTRY {
  // Offsets in this structure count from the start of the resource section, not from the image
  // base.
  UINT32 Name;  // high bit: offset of an EFI_IMAGE_RESOURCE_DIRECTORY_STRING
  UINT32 OffsetToData;  // high bit: offset of a subdirectory
};

struct EFI_IMAGE_RESOURCE_DIRECTORY_STRING {
  // Counts CHAR16 units, not bytes; the string has no terminating zero.
  UINT16 Length;
  CHAR16 String[1];
};

struct EFI_IMAGE_RESOURCE_DATA_ENTRY {
  UINT32 OffsetToData;  // an RVA
  UINT32 Size;
  UINT32 CodePage;
  UINT32 Reserved;
};

// TE header: a PE header with the DOS stub and most optional-header fields stripped.
#pragma pack(push, 4)
struct EFI_TE_IMAGE_HEADER {
  UINT16 Signature;
  UINT16 Machine;
  // One byte here against two in the COFF header, so a TE image holds at most 255 sections.
  UINT8 NumberOfSections;
  UINT8 Subsystem;
  // Bytes removed from the front of the PE file. Addresses in the header still count from the
  // original start, so the position in the TE image is RVA - StrippedSize + 40: entry 0x300 with
  // 0x1D0 stripped lies at 0x158.
  UINT16 StrippedSize;
  UINT32 AddressOfEntryPoint;
  UINT32 BaseOfCode;
  uint64_t ImageBase;
  EFI_IMAGE_DATA_DIRECTORY DataDirectory[2];  // 0 base relocations, 1 debug
};
#pragma pack(pop)
// TE directories have their own numbering; the PE indexes 5 and 6 would run past the two-entry
// array.
#define EFI_TE_IMAGE_DIRECTORY_ENTRY_BASERELOC 0u
#define EFI_TE_IMAGE_DIRECTORY_ENTRY_DEBUG 1u

static_assert(sizeof(EFI_IMAGE_DOS_HEADER) == 64 && offsetof(EFI_IMAGE_DOS_HEADER, e_lfanew) == 0x3C,
              "DOS header");
static_assert(sizeof(EFI_IMAGE_FILE_HEADER) == 20, "COFF file header");
static_assert(offsetof(EFI_IMAGE_NT_HEADERS32, OptionalHeader) == 24, "optional header at 24");
static_assert(offsetof(EFI_IMAGE_NT_HEADERS32, OptionalHeader.AddressOfEntryPoint) == 0x28,
              "entry point at 0x28");
static_assert(offsetof(EFI_IMAGE_NT_HEADERS32, OptionalHeader.ImageBase) == 0x34, "ImageBase at 0x34");
static_assert(offsetof(EFI_IMAGE_NT_HEADERS32, OptionalHeader.SizeOfImage) == 0x50, "SizeOfImage at 0x50");
// This group proves that the fields lie at the same offset in PE32 and PE32+, so code may read
// them through either type.
static_assert(offsetof(EFI_IMAGE_OPTIONAL_HEADER32, SectionAlignment) ==
                  offsetof(EFI_IMAGE_OPTIONAL_HEADER64, SectionAlignment),
              "SectionAlignment shared");
static_assert(offsetof(EFI_IMAGE_OPTIONAL_HEADER32, SizeOfImage) ==
                  offsetof(EFI_IMAGE_OPTIONAL_HEADER64, SizeOfImage),
              "SizeOfImage shared");
static_assert(offsetof(EFI_IMAGE_OPTIONAL_HEADER32, SizeOfHeaders) ==
                  offsetof(EFI_IMAGE_OPTIONAL_HEADER64, SizeOfHeaders),
              "SizeOfHeaders shared");
static_assert(offsetof(EFI_IMAGE_OPTIONAL_HEADER32, Subsystem) ==
                  offsetof(EFI_IMAGE_OPTIONAL_HEADER64, Subsystem),
              "Subsystem shared");
static_assert(offsetof(EFI_IMAGE_OPTIONAL_HEADER32, NumberOfRvaAndSizes) == 92, "PE32 dir count");
static_assert(offsetof(EFI_IMAGE_OPTIONAL_HEADER64, ImageBase) == 24, "PE32+ ImageBase");
static_assert(offsetof(EFI_IMAGE_OPTIONAL_HEADER64, NumberOfRvaAndSizes) == 108, "PE32+ dir count");
static_assert(sizeof(EFI_IMAGE_OPTIONAL_HEADER32) == 224, "PE32 optional header");
static_assert(sizeof(EFI_IMAGE_OPTIONAL_HEADER64) == 240, "PE32+ optional header");
static_assert(sizeof(EFI_IMAGE_SECTION_HEADER) == 40, "section header");
static_assert(sizeof(EFI_IMAGE_DEBUG_DIRECTORY_ENTRY) == 28, "debug directory entry");
static_assert(sizeof(EFI_IMAGE_RESOURCE_DIRECTORY) == 16, "resource directory");
static_assert(sizeof(EFI_IMAGE_RESOURCE_DATA_ENTRY) == 16, "resource data entry");
static_assert(sizeof(EFI_TE_IMAGE_HEADER) == 40, "TE header");
static_assert(offsetof(EFI_TE_IMAGE_HEADER, StrippedSize) == 6, "TE StrippedSize");
static_assert(offsetof(EFI_TE_IMAGE_HEADER, ImageBase) == 16, "TE ImageBase");
static_assert(offsetof(EFI_TE_IMAGE_HEADER, DataDirectory) == 24, "TE directories");
