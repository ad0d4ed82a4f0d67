// Hand-off block formats.
#pragma once

#include "pi/guid.h"

// HobType tells a reader which structure lies behind the generic header. A walk starts at the
// handoff HOB and adds HobLength each time until it meets EFI_HOB_TYPE_END_OF_HOB_LIST.
#define EFI_HOB_TYPE_HANDOFF 0x0001u
#define EFI_HOB_TYPE_MEMORY_ALLOCATION 0x0002u
#define EFI_HOB_TYPE_RESOURCE_DESCRIPTOR 0x0003u
#define EFI_HOB_TYPE_GUID_EXTENSION 0x0004u
#define EFI_HOB_TYPE_FV 0x0005u
#define EFI_HOB_TYPE_CPU 0x0006u
#define EFI_HOB_TYPE_MEMORY_POOL 0x0007u
#define EFI_HOB_TYPE_FV2 0x0009u
// Lets a HOB be retired in place: its length stays valid, so walkers step over it and the later
// HOBs need not move.
#define EFI_HOB_TYPE_UNUSED 0xFFFEu
#define EFI_HOB_TYPE_END_OF_HOB_LIST 0xFFFFu

#define EFI_HOB_HANDOFF_TABLE_VERSION 0x0009u

// UEFI memory types used in allocation HOBs.
typedef UINT32 EFI_MEMORY_TYPE;
// These numbers pass between boot phases and follow the UEFI numbering, so the gap at 8 must stay
// and the values must not be renumbered.
#define EfiReservedMemoryType 0u
#define EfiLoaderCode 1u
#define EfiLoaderData 2u
#define EfiBootServicesCode 3u
#define EfiBootServicesData 4u
#define EfiRuntimeServicesCode 5u
#define EfiRuntimeServicesData 6u
#define EfiConventionalMemory 7u
#define EfiACPIReclaimMemory 9u
#define EfiACPIMemoryNVS 10u

// HobLength counts this header too, so it is the distance to the next HOB. Being 16 bits wide, it
// limits one HOB to less than 64 KB; a length of 0 would keep a walker on the same HOB.
struct EFI_HOB_GENERIC_HEADER {
  UINT16 HobType;
  UINT16 HobLength;
  UINT32 Reserved;
};

// The first HOB of the list, which also keeps the memory bookkeeping. Addresses are 64-bit
// whatever the build, so a 32-bit phase and a 64-bit one see the same 56 bytes.
struct EFI_HOB_HANDOFF_INFO_TABLE {
  EFI_HOB_GENERIC_HEADER Header;
  UINT32 Version;
  EFI_BOOT_MODE BootMode;
  EFI_PHYSICAL_ADDRESS EfiMemoryTop;
  EFI_PHYSICAL_ADDRESS EfiMemoryBottom;
  // Free memory lies between EfiFreeMemoryBottom and EfiFreeMemoryTop. New HOBs raise the bottom
  // and page allocations lower the top, so a request must fit in the difference.
  EFI_PHYSICAL_ADDRESS EfiFreeMemoryTop;
  EFI_PHYSICAL_ADDRESS EfiFreeMemoryBottom;
  // Must move along with the end marker whenever a HOB is added.
  EFI_PHYSICAL_ADDRESS EfiEndOfHobList;
};

// The part shared by the allocation HOBs below. Its Reserved bytes bring it to 16 + 8 + 8 + 4 + 4
// = 40 bytes, so whatever follows starts on an 8-byte boundary.
struct EFI_HOB_MEMORY_ALLOCATION_HEADER {
  EFI_GUID Name;
  EFI_PHYSICAL_ADDRESS MemoryBaseAddress;
  UINT64 MemoryLength;
  EFI_MEMORY_TYPE MemoryType;
  UINT8 Reserved[4];
};

struct EFI_HOB_MEMORY_ALLOCATION {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_HOB_MEMORY_ALLOCATION_HEADER AllocDescriptor;
};

// Has the same layout and HobType as EFI_HOB_MEMORY_ALLOCATION; only the GUID in
// AllocDescriptor.Name tells a stack from another allocation.
struct EFI_HOB_MEMORY_ALLOCATION_STACK {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_HOB_MEMORY_ALLOCATION_HEADER AllocDescriptor;
};

// Extends the common 48 bytes with the module's name and entry point. Compare
// MemoryAllocationHeader.Name before reading ModuleName or EntryPoint, because an ordinary
// allocation HOB ends at 48.
struct EFI_HOB_MEMORY_ALLOCATION_MODULE {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_HOB_MEMORY_ALLOCATION_HEADER MemoryAllocationHeader;
  EFI_GUID ModuleName;
  EFI_PHYSICAL_ADDRESS EntryPoint;
};

typedef UINT32 EFI_RESOURCE_TYPE;
typedef UINT32 EFI_RESOURCE_ATTRIBUTE_TYPE;
#define EFI_RESOURCE_SYSTEM_MEMORY 0x00000000u
#define EFI_RESOURCE_MEMORY_MAPPED_IO 0x00000001u
#define EFI_RESOURCE_IO 0x00000002u
#define EFI_RESOURCE_MEMORY_RESERVED 0x00000005u
// The three low bits describe the state of the range, and memory that is present, initialized and
// tested carries all of them (0x7). The bits from 0x400 up list the caching modes the range
// supports, so several may be set together.
#define EFI_RESOURCE_ATTRIBUTE_PRESENT 0x00000001u
#define EFI_RESOURCE_ATTRIBUTE_INITIALIZED 0x00000002u
#define EFI_RESOURCE_ATTRIBUTE_TESTED 0x00000004u
#define EFI_RESOURCE_ATTRIBUTE_UNCACHEABLE 0x00000400u
#define EFI_RESOURCE_ATTRIBUTE_WRITE_COMBINEABLE 0x00000800u
#define EFI_RESOURCE_ATTRIBUTE_WRITE_THROUGH_CACHEABLE 0x00001000u
#define EFI_RESOURCE_ATTRIBUTE_WRITE_BACK_CACHEABLE 0x00002000u

struct EFI_HOB_RESOURCE_DESCRIPTOR {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID Owner;
  EFI_RESOURCE_TYPE ResourceType;
  EFI_RESOURCE_ATTRIBUTE_TYPE ResourceAttribute;
  EFI_PHYSICAL_ADDRESS PhysicalStart;
  UINT64 ResourceLength;
};

// The payload starts right after these 24 bytes and its size is HobLength - 24. The type alone is
// not enough: compare Name before casting to a specific structure.
struct EFI_HOB_GUID_TYPE {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID Name;
};

struct EFI_HOB_FIRMWARE_VOLUME {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_PHYSICAL_ADDRESS BaseAddress;
  UINT64 Length;
};

// Both sizes are address widths in bits, not byte counts: 36 in SizeOfMemorySpace means 64 GB of
// addressable memory.
struct EFI_HOB_CPU {
  EFI_HOB_GENERIC_HEADER Header;
  UINT8 SizeOfMemorySpace;
  UINT8 SizeOfIoSpace;
  UINT8 Reserved[6];
};

// The pool's bytes follow the header directly, so HobLength is 8 plus the allocation and the
// 16-bit length bounds a single pool request.
struct EFI_HOB_MEMORY_POOL {
  EFI_HOB_GENERIC_HEADER Header;
};

// Describes a volume that was found inside a file of another volume: FvName and FileName identify
// where it came from. The first 24 bytes match EFI_HOB_FIRMWARE_VOLUME.
struct EFI_HOB_FIRMWARE_VOLUME2 {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_PHYSICAL_ADDRESS BaseAddress;
  UINT64 Length;
  EFI_GUID FvName;
  EFI_GUID FileName;
};

// The core reads PEIMs' requests to be called again after they were reloaded from memory.
struct ShadowCallbackHob {
  EFI_HOB_GUID_TYPE Header;
  // Addresses are kept as 32-bit numbers and not as pointers, so the record stays 24 + 12 = 36
  // bytes in any build.
  UINT32 File;
  UINT32 LinkedEntry;
  UINT32 Callback;
};

// One error report recorded for the later boot phases.
struct ErrorStatusCodeHob {
  EFI_HOB_GUID_TYPE Header;
  UINT32 CodeType;
  UINT32 Value;
};

// These checks need no 32-bit guard, unlike those of structures with pointers, because the HOBs
// hold fixed-width fields only.
static_assert(sizeof(EFI_HOB_GENERIC_HEADER) == 8, "generic header");
static_assert(sizeof(EFI_HOB_HANDOFF_INFO_TABLE) == 56, "PHIT");
static_assert(offsetof(EFI_HOB_HANDOFF_INFO_TABLE, Version) == 8, "PHIT Version");
static_assert(offsetof(EFI_HOB_HANDOFF_INFO_TABLE, BootMode) == 12, "PHIT BootMode");
static_assert(offsetof(EFI_HOB_HANDOFF_INFO_TABLE, EfiMemoryTop) == 16, "PHIT EfiMemoryTop");
static_assert(offsetof(EFI_HOB_HANDOFF_INFO_TABLE, EfiMemoryBottom) == 24, "PHIT EfiMemoryBottom");
static_assert(offsetof(EFI_HOB_HANDOFF_INFO_TABLE, EfiFreeMemoryTop) == 32, "PHIT free top");
static_assert(offsetof(EFI_HOB_HANDOFF_INFO_TABLE, EfiFreeMemoryBottom) == 40, "PHIT free bottom");
static_assert(offsetof(EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList) == 48, "PHIT end");
static_assert(sizeof(EFI_HOB_MEMORY_ALLOCATION) == 48, "memory allocation HOB");
static_assert(offsetof(EFI_HOB_MEMORY_ALLOCATION, AllocDescriptor.MemoryBaseAddress) == 24, "base");
static_assert(offsetof(EFI_HOB_MEMORY_ALLOCATION, AllocDescriptor.MemoryLength) == 32, "length");
static_assert(offsetof(EFI_HOB_MEMORY_ALLOCATION, AllocDescriptor.MemoryType) == 40, "type");
static_assert(sizeof(EFI_HOB_MEMORY_ALLOCATION_STACK) == 48, "stack HOB");
static_assert(sizeof(EFI_HOB_MEMORY_ALLOCATION_MODULE) == 72, "module HOB");
static_assert(offsetof(EFI_HOB_MEMORY_ALLOCATION_MODULE, ModuleName) == 48, "module name");
static_assert(offsetof(EFI_HOB_MEMORY_ALLOCATION_MODULE, EntryPoint) == 64, "module entry");
static_assert(sizeof(EFI_HOB_RESOURCE_DESCRIPTOR) == 48, "resource descriptor HOB");
static_assert(sizeof(EFI_HOB_GUID_TYPE) == 24, "GUID HOB header");
static_assert(sizeof(EFI_HOB_FIRMWARE_VOLUME) == 24, "FV HOB");
static_assert(sizeof(EFI_HOB_CPU) == 16, "CPU HOB");
static_assert(offsetof(EFI_HOB_CPU, SizeOfMemorySpace) == 8, "CPU HOB memory bits");
static_assert(sizeof(EFI_HOB_FIRMWARE_VOLUME2) == 56, "FV2 HOB");
static_assert(offsetof(EFI_HOB_FIRMWARE_VOLUME2, FvName) == 24, "FV2 name");
static_assert(offsetof(EFI_HOB_FIRMWARE_VOLUME2, FileName) == 40, "FV2 file");
static_assert(sizeof(ShadowCallbackHob) == 36, "shadow callback HOB");
static_assert(sizeof(ErrorStatusCodeHob) == 32, "error status code HOB");
static_assert(offsetof(ErrorStatusCodeHob, CodeType) == 24, "error HOB code type");
static_assert(offsetof(ErrorStatusCodeHob, Value) == 28, "error HOB value");
