// LoadImageSections: headers and sections into the destination buffer.
#include "image/pe_debug.h"
#include "image/pe_resource.h"

namespace {

using namespace pe;

// Places an image in the caller's buffer: the file's headers are parsed into a copy of the
// context, the buffer is checked against them, then headers and sections are read into it. Info
// holds what the file says, while Context holds the caller's buffer and receives the results. The
// order matters: the buffer must pass CheckDestination before spans are taken in it, and the
// headers must be in place before DescribeLoaded decodes them and LoadSections walks their table.
// An error stops the load at once, with the buffer possibly part filled.
EFI_STATUS Fail(ImageLoadContext* Context, UINT32 Error, EFI_STATUS Status) {
  Context->LoadError = Error;
  return Status;
}

EFI_STATUS CheckDestination(ImageLoadContext* Context, const ImageLoadContext& Info) {
  if (Context->ImageSize < Info.ImageSize) return Fail(Context, LOAD_ERROR_TOO_SMALL, EFI_BUFFER_TOO_SMALL);
  if (Context->ImageAddress == 0) return Fail(Context, LOAD_ERROR_BAD_ADDRESS, EFI_INVALID_PARAMETER);
  // A runtime driver is relocated again when the operating system switches firmware to virtual
  // addresses, so one without relocations cannot be used.
  if (Info.NoRelocations && Info.Subsystem == EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER)
    return Fail(Context, LOAD_ERROR_BAD_SUBSYSTEM, EFI_LOAD_ERROR);
  // Without relocations the code runs only at the address it was linked for, so the buffer must be
  // exactly there.
  if (Info.NoRelocations && Context->ImageAddress != Info.ImageAddress)
    return Fail(Context, LOAD_ERROR_BAD_ADDRESS, EFI_INVALID_PARAMETER);
  // The whole buffer must be addressable before any RVA is turned into an address in it.
  if (ImageSpan(Context, 0, Context->ImageSize) == nullptr)
    return Fail(Context, LOAD_ERROR_BAD_ADDRESS, EFI_INVALID_PARAMETER);
  // Zero is tested first because the remainder would divide by it. With an alignment of 0x1000, a
  // buffer at 0x80000800 is refused.
  if (!Info.IsTe && (Info.SectionAlignment == 0 || (UINTN)Context->ImageAddress % Info.SectionAlignment != 0))
    return Fail(Context, LOAD_ERROR_MISALIGNED, EFI_INVALID_PARAMETER);
  return EFI_SUCCESS;
}

// Where the section table and the fields used after the copy lie in the loaded headers.
struct LoadedLayout {
  UINT16 StrippedSize;
  // Headers are copied to offset 0 of the buffer, so this file offset is also the offset in the
  // loaded image.
  UINT64 SectionTable;
  UINT32 SectionCount;
  UINT32 AddressOfEntryPoint;
  EFI_IMAGE_DATA_DIRECTORY Relocations;
  // A TE header has fixed directory slots, so this is TRUE for TE; a PE image has the entry only
  // if its directory count reaches that far.
  BOOLEAN RelocationsPresent;
  // Taken from Machine for TE, whose header has no Magic. Here it only selects the width of a
  // fixup record value.
  BOOLEAN Plus;
  EFI_IMAGE_DATA_DIRECTORY Resources;
};

void DescribeLoaded(const ImageLoadContext* Context, const ImageLoadContext& Info, LoadedLayout* L) {
  alignas(8) UINT8 Probe[PE_PROBE_SIZE];
  if (Info.IsTe) {
    EFI_TE_IMAGE_HEADER Te;
    ProbeLoaded(Context, 0, Probe, sizeof Te);
    DecodeTeHeader(Probe, &Te);
    *L = {Te.StrippedSize, TE_HEADER_SIZE, Te.NumberOfSections, Te.AddressOfEntryPoint,
          Te.DataDirectory[EFI_TE_IMAGE_DIRECTORY_ENTRY_BASERELOC], TRUE,
          Te.Machine == IMAGE_FILE_MACHINE_X64, {0, 0}};
    return;
  }
  PeHeader Pe;
  ProbeLoaded(Context, Info.HeaderOffset, Probe, sizeof Probe);
  DecodePeHeader(Probe, &Pe);
  *L = {TE_HEADER_SIZE, SectionTableOffset(Info.HeaderOffset, Pe), Pe.NumberOfSections, Pe.AddressOfEntryPoint,
        Pe.Directory[EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC], Pe.NumberOfRvaAndSizes > EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC,
        Pe.Plus, Pe.Directory[EFI_IMAGE_DIRECTORY_ENTRY_RESOURCE]};
}

// A section written over the headers up to the end of the section table would change what
// the loader reads from them afterwards (the directories, the table itself): the image
// would load with other relocations than its file has, or none.
EFI_STATUS LoadSection(ImageLoadContext* Context, UINT16 StrippedSize, UINT64 HeaderEnd,
                       const EFI_IMAGE_SECTION_HEADER& S) {
  UINT32 Count = S.VirtualSize == 0 || S.VirtualSize > S.SizeOfRawData ? S.SizeOfRawData : S.VirtualSize;
  UINT32 Extent = S.VirtualSize > Count ? S.VirtualSize : Count;
  UINT64 Start;
  UINT8* To = nullptr;
  if (MoveForTe(S.VirtualAddress, StrippedSize, &Start)) To = ImageSpan(Context, Start, Extent == 0 ? 1 : Extent);
  if (To == nullptr || (Extent != 0 && Start < HeaderEnd)) return Fail(Context, LOAD_ERROR_SECTION, EFI_LOAD_ERROR);
  if (S.SizeOfRawData != 0) {
    UINT64 From;
    if (!MoveForTe(S.PointerToRawData, StrippedSize, &From)) return Fail(Context, LOAD_ERROR_READ, EFI_LOAD_ERROR);
    EFI_STATUS Status = ReadExact(Context, From, Count, To);
    if (EfiError(Status)) return Status;
  }
  if (Count < S.VirtualSize) ZeroBytes(To + Count, S.VirtualSize - Count);
  return EFI_SUCCESS;
}

// Sections come from the section table of the headers already in the destination, which
// must lie inside those headers.
EFI_STATUS LoadSections(ImageLoadContext* Context, const ImageLoadContext& Info, const LoadedLayout& L,
                        EFI_IMAGE_SECTION_HEADER* Last) {
  UINT64 TableBytes = (UINT64)L.SectionCount * sizeof(EFI_IMAGE_SECTION_HEADER);
  if (L.SectionTable > Info.SizeOfHeaders || TableBytes > Info.SizeOfHeaders - L.SectionTable)
    return Fail(Context, LOAD_ERROR_BAD_HEADER, EFI_LOAD_ERROR);
  const UINT8* Table = ImageSpan(Context, L.SectionTable, TableBytes);
  for (UINT32 i = 0; i < L.SectionCount; i++) {
    CopyBytes(reinterpret_cast<UINT8*>(Last), Table + i * sizeof *Last, sizeof *Last);
    EFI_STATUS Status = LoadSection(Context, L.StrippedSize, L.SectionTable + TableBytes, *Last);
    if (EfiError(Status)) return Status;
  }
  return EFI_SUCCESS;
}

void SetEntryAndFixupSize(ImageLoadContext* Context, const ImageLoadContext& Info, const LoadedLayout& L) {
  if (Info.IsTe) {
    Context->EntryPoint = Context->ImageAddress + L.AddressOfEntryPoint + TE_HEADER_SIZE - L.StrippedSize;
  } else {
    Context->EntryPoint = (UINT64)(UINTN)RvaToAddress(Context, L.AddressOfEntryPoint);
  }
  // Each 2-byte relocation entry records at most one value: 4 bytes hold it, with its
  // alignment, in a 32-bit image; a 64-bit value takes 8.
  UINT64 Size = L.RelocationsPresent ? (UINT64)(L.Relocations.Size / 2) * (L.Plus ? 8 : 4) : 0;
  // Clamped rather than truncated: a 64-bit image with a relocation size of 0x40000000 would need
  // 0x100000000 bytes, which would truncate to 0.
  Context->FixupRecordSize = Size > 0xFFFFFFFFull ? 0xFFFFFFFFu : (UINT32)Size;
  // RelocateImage takes null to mean that no values are recorded, so a caller that wants them sets
  // a buffer after this call.
  Context->FixupRecord = nullptr;
}

}  // namespace

EFI_STATUS EFIAPI LoadImageSections(const ImageLoaderOps* This, ImageLoadContext* Context) {
  if (Context == nullptr) return EFI_INVALID_PARAMETER;
  Context->LoadError = LOAD_ERROR_NONE;
  // Parsing works on a copy so that the caller's ImageAddress and ImageSize remain available for
  // comparison with the file's values.
  ImageLoadContext Info = *Context;
  EFI_STATUS Status = ReadImageInfo(This, &Info);
  if (EfiError(Status)) return Status;
  Status = CheckDestination(Context, Info);
  if (EfiError(Status)) return Status;
  UINT8* Headers = ImageSpan(Context, 0, Info.SizeOfHeaders);
  if (Headers == nullptr) return Fail(Context, LOAD_ERROR_BAD_HEADER, EFI_LOAD_ERROR);
  if (EfiError(ReadExact(Context, 0, Info.SizeOfHeaders, Headers))) return Fail(Context, LOAD_ERROR_READ, EFI_LOAD_ERROR);
  LoadedLayout L;
  DescribeLoaded(Context, Info, &L);
  EFI_IMAGE_SECTION_HEADER Last;
  Status = LoadSections(Context, Info, L, &Last);
  if (EfiError(Status)) return Status;
  SetEntryAndFixupSize(Context, Info, L);
  Context->DebugEntryRva = Info.DebugEntryRva;
  // Last is filled only when there is at least one section, hence the null otherwise.
  Status = PlaceCodeView(Context, L.StrippedSize, L.SectionCount != 0 ? &Last : nullptr);
  if (EfiError(Status)) return Status;
  Context->HiiResource = Info.IsTe ? 0 : FindHiiResource(Context, L.Resources);
  return EFI_SUCCESS;
}
