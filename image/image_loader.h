// The PE32, PE32+ and TE image loader: reads an image through a caller's read routine,
// places its headers and sections in a destination buffer and applies its base relocations.
//
// The loader keeps no state: everything lives in the caller's ImageLoadContext. Every
// offset, RVA and size taken from an image is checked against the image before it is used,
// so a damaged image is refused instead of being read or written outside the destination.
#pragma once

#include "pi/status.h"

// Reads *ReadSize bytes at FileOffset of the image behind ReadHandle into Buffer. A routine
// may read fewer bytes than asked (the end of the image) and then lowers *ReadSize; the
// loader treats a short read of data it needs as a failed read.
typedef EFI_STATUS(EFIAPI* IMAGE_READ_ROUTINE)(VOID* ReadHandle, UINT32 FileOffset, UINT32* ReadSize,
                                              VOID* Buffer);

struct ImageLoadContext {
  UINT64 ImageAddress;
  UINT64 ImageSize;
  UINT64 RelocationTarget;
  UINT64 EntryPoint;
  IMAGE_READ_ROUTINE ReadCallback;
  VOID* ReadHandle;
  VOID* FixupRecord;
  UINT32 SectionAlignment;
  UINT32 HeaderOffset;
  UINT32 DebugEntryRva;
  VOID* CodeViewRecord;
  VOID* PdbName;
  UINT32 SizeOfHeaders;
  UINT32 CodeMemoryType;
  UINT32 DataMemoryType;
  UINT32 LoadError;
  UINT32 FixupRecordSize;
  UINT16 Machine;
  UINT16 Subsystem;
  BOOLEAN NoRelocations;
  BOOLEAN IsTe;
  UINT64 HiiResource;
};

#if defined(__i386__)
static_assert(offsetof(ImageLoadContext, ReadCallback) == 32, "ReadCallback");
static_assert(offsetof(ImageLoadContext, SectionAlignment) == 44, "SectionAlignment");
static_assert(offsetof(ImageLoadContext, CodeViewRecord) == 56, "CodeViewRecord");
static_assert(offsetof(ImageLoadContext, SizeOfHeaders) == 64, "SizeOfHeaders");
static_assert(offsetof(ImageLoadContext, LoadError) == 76, "LoadError");
static_assert(offsetof(ImageLoadContext, Machine) == 84, "Machine");
static_assert(offsetof(ImageLoadContext, NoRelocations) == 88, "NoRelocations");
static_assert(offsetof(ImageLoadContext, IsTe) == 89, "IsTe");
static_assert(offsetof(ImageLoadContext, HiiResource) == 96, "HiiResource");
static_assert(sizeof(ImageLoadContext) == 104, "ImageLoadContext");
#endif

// Detail of the last failure, in ImageLoadContext.LoadError.
inline constexpr UINT32 LOAD_ERROR_NONE = 0;
inline constexpr UINT32 LOAD_ERROR_READ = 1;         // a read failed, or debug data cannot be placed
inline constexpr UINT32 LOAD_ERROR_BAD_HEADER = 3;   // no TE or PE signature, or a header we cannot use
inline constexpr UINT32 LOAD_ERROR_BAD_SUBSYSTEM = 4;
inline constexpr UINT32 LOAD_ERROR_BAD_ADDRESS = 5;  // RVA outside the image, or an unusable destination
inline constexpr UINT32 LOAD_ERROR_TOO_SMALL = 6;
inline constexpr UINT32 LOAD_ERROR_MISALIGNED = 7;
inline constexpr UINT32 LOAD_ERROR_SECTION = 8;
inline constexpr UINT32 LOAD_ERROR_RELOCATION = 9;

struct ImageLoaderOps;
typedef EFI_STATUS(EFIAPI* IMAGE_LOADER_OPERATION)(const ImageLoaderOps* This, ImageLoadContext* Context);

struct ImageLoaderOps {
  IMAGE_LOADER_OPERATION ReadImageInfo;
  IMAGE_LOADER_OPERATION LoadImageSections;
  IMAGE_LOADER_OPERATION RelocateImage;
  IMAGE_LOADER_OPERATION UnloadImage;
};

// Writes the address of the loader's operation table to *Result when Result is not null.
// Returns EFI_SUCCESS.
EFI_STATUS GetImageLoaderOps(VOID* Ignored, const ImageLoaderOps** Result, VOID* Ignored2);

// ImageAddress + Rva when Rva lies below ImageSize; otherwise LoadError 5 and null.
VOID* RvaToAddress(ImageLoadContext* Context, UINT32 Rva);

// Fills the context from the image headers: linked address, size, machine, subsystem and
// memory types, header sizes, relocation flag and the CodeView debug entry.
// EFI_SUCCESS; EFI_INVALID_PARAMETER (null context); EFI_UNSUPPORTED (not a TE or PE image
// we can load: LoadError 3 or 4); the read's status or EFI_LOAD_ERROR when a read fails
// (LoadError 1).
EFI_STATUS EFIAPI ReadImageInfo(const ImageLoaderOps* This, ImageLoadContext* Context);

// Copies headers and sections into the buffer at ImageAddress (ImageSize bytes), zero-fills
// what the file does not supply, places CodeView data and finds the "HII" resource.
// EFI_SUCCESS; EFI_INVALID_PARAMETER (null context, destination 0, unaligned, or not at the
// linked address of an image without relocations); EFI_BUFFER_TOO_SMALL; EFI_LOAD_ERROR
// (headers, sections or debug data outside the image, failed reads); EFI_UNSUPPORTED and the
// failures of ReadImageInfo.
EFI_STATUS EFIAPI LoadImageSections(const ImageLoaderOps* This, ImageLoadContext* Context);

// Applies the base relocations of a loaded image for RelocationTarget (0: ImageAddress),
// rewrites its ImageBase and sets EntryPoint.
// EFI_SUCCESS; EFI_INVALID_PARAMETER (null context); EFI_LOAD_ERROR (a relocation block or
// target outside the image, a block shorter than its header, a full FixupRecord);
// EFI_UNSUPPORTED (a relocation type other than 0, 1, 2, 3 and 10). LoadError 9 on failure,
// except for an entry point outside the image: EFI_LOAD_ERROR with LoadError 5.
EFI_STATUS EFIAPI RelocateImage(const ImageLoaderOps* This, ImageLoadContext* Context);

// Nothing to release: PEI never frees memory. Returns EFI_SUCCESS.
EFI_STATUS EFIAPI UnloadImage(const ImageLoaderOps* This, ImageLoadContext* Context);
