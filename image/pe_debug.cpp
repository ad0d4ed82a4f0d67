// The debug directory and the CodeView record.
#include "image/pe_debug.h"

namespace pe {

namespace {

constexpr UINT32 kEntrySize = sizeof(EFI_IMAGE_DEBUG_DIRECTORY_ENTRY);

// Lets PE and TE images share one scan: FindPeCodeView and FindTeCodeView fill it from their own
// headers, and the scan itself no longer asks which kind it has.
struct DebugDirectory {
  UINT32 Rva;
  UINT32 Size;
  UINT64 SectionTable;  // file offset
  UINT32 SectionCount;
  UINT16 StrippedSize;  // TE_HEADER_SIZE for a PE image
  BOOLEAN GrowImage;    // unmapped CodeView data enlarges a PE image
};

// File offset of the directory, 0 when no section holds it or it cannot lie in the file.
EFI_STATUS LocateDirectory(ImageLoadContext* Context, const DebugDirectory& Dir, UINT64* FileOffset) {
  *FileOffset = 0;
  for (UINT32 i = 0; i < Dir.SectionCount; i++) {
    EFI_IMAGE_SECTION_HEADER Section;
    EFI_STATUS Status = ReadExact(Context, Dir.SectionTable + (UINT64)i * sizeof Section, sizeof Section, &Section);
    if (EfiError(Status)) return Status;
    // Held in 64 bits so that the end of a section near 4 GiB does not wrap in the range test.
    UINT64 Start = Section.VirtualAddress;
    if (Dir.Rva < Start || Dir.Rva >= Start + Section.VirtualSize) continue;
    // Rva 0x2040 in a section at 0x2000 whose raw data starts at 0x600 gives file offset 0x640,
    // before the adjustment for stripped bytes.
    if (!MoveForTe((UINT64)Section.PointerToRawData + (Dir.Rva - Start), Dir.StrippedSize, FileOffset)) {
      Context->LoadError = LOAD_ERROR_READ;
      return EFI_LOAD_ERROR;
    }
    return EFI_SUCCESS;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ScanDirectory(ImageLoadContext* Context, const DebugDirectory& Dir) {
  UINT64 FileOffset;
  EFI_STATUS Status = LocateDirectory(Context, Dir, &FileOffset);
  if (EfiError(Status) || FileOffset == 0 || Dir.Size == 0) return Status;
  // The division drops a partial entry at the end: 60 bytes hold two 28-byte entries.
  for (UINT32 i = 0; i < Dir.Size / kEntrySize; i++) {
    EFI_IMAGE_DEBUG_DIRECTORY_ENTRY Entry;
    Status = ReadExact(Context, FileOffset + (UINT64)i * kEntrySize, kEntrySize, &Entry);
    if (EfiError(Status)) return Status;
    if (Entry.Type != EFI_IMAGE_DEBUG_TYPE_CODEVIEW) continue;
    UINT64 EntryRva = (UINT64)Dir.Rva + (UINT64)i * kEntrySize;
    if (EntryRva > 0xFFFFFFFFull) return EFI_SUCCESS;  // cannot be in the image
    Context->DebugEntryRva = (UINT32)EntryRva;
    // RVA 0 with a nonzero file offset marks data that is in the file but not mapped.
    // LoadIntoMemory allocates pages from ImageSize right after ReadImageInfo, so the room
    // PlaceCodeView needs for this data must be added now.
    if (Dir.GrowImage && Entry.RVA == 0 && Entry.FileOffset != 0) Context->ImageSize += Entry.SizeOfData;
    return EFI_SUCCESS;
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS FindPeCodeView(ImageLoadContext* Context, const PeHeader& Header) {
  // The count must exceed the directory's index: the debug directory is number 6, so at least 7
  // entries are needed. Fewer means no debug data, which is no error.
  if (Header.NumberOfRvaAndSizes <= EFI_IMAGE_DIRECTORY_ENTRY_DEBUG) return EFI_SUCCESS;
  const EFI_IMAGE_DATA_DIRECTORY& D = Header.Directory[EFI_IMAGE_DIRECTORY_ENTRY_DEBUG];
  DebugDirectory Dir = {D.VirtualAddress, D.Size, SectionTableOffset(Context->HeaderOffset, Header),
                        Header.NumberOfSections, TE_HEADER_SIZE, TRUE};
  return ScanDirectory(Context, Dir);
}

EFI_STATUS FindTeCodeView(ImageLoadContext* Context, const EFI_TE_IMAGE_HEADER& Header) {
  const EFI_IMAGE_DATA_DIRECTORY& D = Header.DataDirectory[EFI_TE_IMAGE_DIRECTORY_ENTRY_DEBUG];
  // In a TE image the section table follows the header directly, hence TE_HEADER_SIZE as its file
  // offset.
  DebugDirectory Dir = {D.VirtualAddress, D.Size, TE_HEADER_SIZE, Header.NumberOfSections,
                        Header.StrippedSize, FALSE};
  return ScanDirectory(Context, Dir);
}

namespace {

EFI_STATUS CannotPlace(ImageLoadContext* Context) {
  Context->LoadError = LOAD_ERROR_READ;
  return EFI_LOAD_ERROR;
}

// Reads CodeView data that no section maps to Record and points its entry there.
EFI_STATUS ReadUnmapped(ImageLoadContext* Context, UINT8* EntryBytes, UINT16 StrippedSize, UINT64 TargetRva,
                        UINT8* Record) {
  // The caller must already have checked that Record has room for this many bytes, as
  // PlaceCodeView does with ImageSpan.
  UINT32 Size = Load32(EntryBytes + offsetof(EFI_IMAGE_DEBUG_DIRECTORY_ENTRY, SizeOfData));
  UINT64 FileOffset;
  if (TargetRva > 0xFFFFFFFFull ||
      !MoveForTe(Load32(EntryBytes + offsetof(EFI_IMAGE_DEBUG_DIRECTORY_ENTRY, FileOffset)), StrippedSize,
                 &FileOffset))
    return CannotPlace(Context);
  if (EfiError(ReadExact(Context, FileOffset, Size, Record))) return CannotPlace(Context);
  // Written only after the data has been read, and as the RVA rather than the offset into the
  // loaded image, like the other addresses in the directory.
  Store32(EntryBytes + offsetof(EFI_IMAGE_DEBUG_DIRECTORY_ENTRY, RVA), (UINT32)TargetRva);
  return EFI_SUCCESS;
}

// The name is a string for whoever reads PdbName: its terminator must lie in the image too,
// or the name counts as absent.
void SetPdbName(ImageLoadContext* Context, UINT64 RecordOffset, UINT8* Record) {
  if (ImageSpan(Context, RecordOffset, 4) == nullptr) return;
  UINT32 Signature = Load32(Record);
  // An NB10 record has four 4-byte fields before the name, 16 bytes; an RSDS record has a 4-byte
  // signature, a 16-byte GUID and a 4-byte age, 24 bytes. Other signatures carry no name known
  // here.
  UINT32 NameAt = Signature == CODEVIEW_SIGNATURE_NB10 ? 16 : Signature == CODEVIEW_SIGNATURE_RSDS ? 24 : 0;
  if (NameAt == 0 || RecordOffset + NameAt >= Context->ImageSize) return;
  const UINT8* Name = ImageSpan(Context, RecordOffset + NameAt, Context->ImageSize - (RecordOffset + NameAt));
  if (Name == nullptr) return;
  // The search stops at the end of the image. Without a terminator PdbName keeps the null that
  // ReadImageInfo gave it.
  for (UINT64 i = 0; i < Context->ImageSize - (RecordOffset + NameAt); i++) {
    if (Name[i] == 0) {
      Context->PdbName = Record + NameAt;
      return;
    }
  }
}

}  // namespace

EFI_STATUS PlaceCodeView(ImageLoadContext* Context, UINT16 StrippedSize, const EFI_IMAGE_SECTION_HEADER* LastSection) {
  UINT64 EntryOffset;
  // DebugEntryRva 0 means ReadImageInfo recorded no CodeView entry. That, or an entry outside the
  // image, leaves the load successful without a record.
  if (Context->DebugEntryRva == 0 || !MoveForTe(Context->DebugEntryRva, StrippedSize, &EntryOffset)) return EFI_SUCCESS;
  UINT8* EntryBytes = ImageSpan(Context, EntryOffset, kEntrySize);
  if (EntryBytes == nullptr) return EFI_SUCCESS;
  UINT64 Target = Load32(EntryBytes + offsetof(EFI_IMAGE_DEBUG_DIRECTORY_ENTRY, RVA));
  UINT32 Size = Load32(EntryBytes + offsetof(EFI_IMAGE_DEBUG_DIRECTORY_ENTRY, SizeOfData));
  BOOLEAN Mapped = Target != 0;
  if (!Mapped && Load32(EntryBytes + offsetof(EFI_IMAGE_DEBUG_DIRECTORY_ENTRY, FileOffset)) != 0 &&
      LastSection != nullptr) {
    // The larger extent keeps the record clear of both the section's memory and its raw data: a
    // section at 0x3000 with virtual size 0x180 and raw size 0x200 puts it at 0x3200.
    UINT32 Extent = LastSection->VirtualSize > LastSection->SizeOfRawData ? LastSection->VirtualSize
                                                                          : LastSection->SizeOfRawData;
    Target = (UINT64)LastSection->VirtualAddress + Extent;
  }
  if (Target == 0) return EFI_SUCCESS;
  UINT64 RecordOffset;
  if (!MoveForTe(Target, StrippedSize, &RecordOffset)) return CannotPlace(Context);
  // Mapped data arrived with its section, so its first byte is enough here and SetPdbName checks
  // the rest. Unmapped data is about to be written, so all Size bytes must fit.
  UINT8* Record = ImageSpan(Context, RecordOffset, Mapped || Size == 0 ? 1 : Size);
  if (Record == nullptr) return CannotPlace(Context);
  Context->CodeViewRecord = Record;
  if (!Mapped) {
    EFI_STATUS Status = ReadUnmapped(Context, EntryBytes, StrippedSize, Target, Record);
    if (EfiError(Status)) return Status;
  }
  SetPdbName(Context, RecordOffset, Record);
  return EFI_SUCCESS;
}

}  // namespace pe
