// Bounded views of PE and TE images for the loader's operations: unaligned loads and stores,
// the fields of the headers, spans inside the destination and exact reads from the file.
#pragma once

#include "image/image_loader.h"
#include "pi/pe.h"

namespace pe {

inline UINT16 Load16(const VOID* At) {
  UINT16 v;
  __builtin_memcpy(&v, At, sizeof v);
  return v;
}
inline UINT32 Load32(const VOID* At) {
  UINT32 v;
  __builtin_memcpy(&v, At, sizeof v);
  return v;
}
inline UINT64 Load64(const VOID* At) {
  UINT64 v;
  __builtin_memcpy(&v, At, sizeof v);
  return v;
}
inline void Store16(VOID* At, UINT16 v) { __builtin_memcpy(At, &v, sizeof v); }
inline void Store32(VOID* At, UINT32 v) { __builtin_memcpy(At, &v, sizeof v); }
inline void Store64(VOID* At, UINT64 v) { __builtin_memcpy(At, &v, sizeof v); }

// The TE header replaces StrippedSize bytes of the PE image it was made from: its offsets and
// RVAs move by TE_HEADER_SIZE - StrippedSize. A PE image is handled as stripping exactly
// TE_HEADER_SIZE bytes, which moves nothing.
inline constexpr UINT16 TE_HEADER_SIZE = sizeof(EFI_TE_IMAGE_HEADER);

// Bytes from the PE signature that hold every header field the loader uses.
inline constexpr UINT32 PE_PROBE_SIZE = sizeof(EFI_IMAGE_NT_HEADERS64);
inline constexpr UINT32 DOS_PROBE_SIZE = sizeof(EFI_IMAGE_DOS_HEADER);

// The fields of a PE header, decoded with the optional-header form its machine and Magic pick.
struct PeHeader {
  UINT32 Signature;
  UINT16 Machine;
  UINT16 NumberOfSections;
  UINT16 SizeOfOptionalHeader;
  UINT16 Characteristics;
  UINT16 Magic;
  UINT16 Subsystem;
  BOOLEAN Plus;  // PE32+ layout
  UINT32 AddressOfEntryPoint;
  UINT32 SectionAlignment;
  UINT32 SizeOfImage;
  UINT32 SizeOfHeaders;
  UINT32 NumberOfRvaAndSizes;
  UINT32 ImageBaseOffset;  // of ImageBase, from the signature
  UINT64 ImageBase;
  EFI_IMAGE_DATA_DIRECTORY Directory[EFI_IMAGE_NUMBER_OF_DIRECTORY_ENTRIES];  // zero past the count
};

// Decodes PE_PROBE_SIZE bytes starting at the PE signature.
void DecodePeHeader(const UINT8* Probe, PeHeader* Header);
void DecodeTeHeader(const UINT8* Probe, EFI_TE_IMAGE_HEADER* Header);

// File offset of a PE image's section table, from the PE signature at HeaderOffset.
inline UINT64 SectionTableOffset(UINT32 HeaderOffset, const PeHeader& Header) {
  return (UINT64)HeaderOffset + offsetof(EFI_IMAGE_NT_HEADERS32, OptionalHeader) + Header.SizeOfOptionalHeader;
}

// Value + TE_HEADER_SIZE - StrippedSize in *Moved; false when that would be negative.
bool MoveForTe(UINT64 Value, UINT16 StrippedSize, UINT64* Moved);

// The address of [Offset, Offset + Length) of the image at ImageAddress, or null when that
// range is not inside ImageSize bytes or not inside the address space.
UINT8* ImageSpan(const ImageLoadContext* Context, UINT64 Offset, UINT64 Length);

// Reads exactly Length bytes at file Offset into Buffer. On failure LoadError 1 and the
// read's status, or EFI_LOAD_ERROR for a short read or an offset past 32 bits.
EFI_STATUS ReadExact(ImageLoadContext* Context, UINT64 Offset, UINT32 Length, VOID* Buffer);

// Reads up to Length bytes at file Offset into Buffer and zero-fills the rest: for header
// probes, which may run past the end of a small image.
EFI_STATUS ReadProbe(ImageLoadContext* Context, UINT32 Offset, UINT32 Length, UINT8* Buffer);

// Copies Length bytes of the loaded image from Offset into Probe, zero-filling what lies past
// the image: header fields are then decoded from memory that is known to be there.
void ProbeLoaded(const ImageLoadContext* Context, UINT64 Offset, UINT8* Probe, UINT32 Length);

// Copy and clear without depending on a library routine; the ranges do not overlap.
void CopyBytes(UINT8* To, const UINT8* From, UINTN Length);
void ZeroBytes(UINT8* To, UINTN Length);

}  // namespace pe
