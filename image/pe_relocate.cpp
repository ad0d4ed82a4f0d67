// RelocateImage: base relocations of a loaded PE or TE image.
#include "image/pe_view.h"

namespace {

using namespace pe;

constexpr UINT32 kBlockHeader = sizeof(EFI_IMAGE_BASE_RELOCATION);

EFI_STATUS Fail(ImageLoadContext* Context, EFI_STATUS Status) {
  Context->LoadError = LOAD_ERROR_RELOCATION;
  return Status;
}

struct Relocation {
  UINT64 Adjust;
  UINT64 Blocks;     // image offset of the first block
  UINT64 End;        // a block starting here or later is not read
  UINT16 StrippedSize;
  UINT32 Recorded;   // bytes of FixupRecord used
  const UINT8* Dir;  // the relocation directory, found whole in the image
  UINT64 DirEnd;     // image offset of its end
};

// Appends a relocated value to the FixupRecord, aligned to its width (16-bit values packed).
EFI_STATUS Record(ImageLoadContext* Context, Relocation* R, const UINT8* Value, UINT32 Width) {
  if (Context->FixupRecord == nullptr) return EFI_SUCCESS;
  UINT32 At = Width == 2 ? R->Recorded : (R->Recorded + Width - 1) & ~(Width - 1);
  if (At < R->Recorded || At > Context->FixupRecordSize || Width > Context->FixupRecordSize - At)
    return Fail(Context, EFI_LOAD_ERROR);
  CopyBytes(static_cast<UINT8*>(Context->FixupRecord) + At, Value, Width);
  R->Recorded = At + Width;
  return EFI_SUCCESS;
}

// The TE shift applies to the target, not to the page: a TE block's page may lie in the
// stripped headers while its targets do not.
EFI_STATUS ApplyEntry(ImageLoadContext* Context, Relocation* R, UINT32 PageRva, UINT16 Entry) {
  UINT32 Type = Entry >> 12;
  if (Type == EFI_IMAGE_REL_BASED_ABSOLUTE) return EFI_SUCCESS;
  UINT32 Width = Type == EFI_IMAGE_REL_BASED_HIGH || Type == EFI_IMAGE_REL_BASED_LOW ? 2
                 : Type == EFI_IMAGE_REL_BASED_HIGHLOW                               ? 4
                 : Type == EFI_IMAGE_REL_BASED_DIR64                                 ? 8
                                                                                     : 0;
  if (Width == 0) return Fail(Context, EFI_UNSUPPORTED);
  UINT64 Target;
  UINT8* At = nullptr;
  if (MoveForTe((UINT64)PageRva + (Entry & 0x0FFFu), R->StrippedSize, &Target)) At = ImageSpan(Context, Target, Width);
  if (At == nullptr) return Fail(Context, EFI_LOAD_ERROR);
  if (Type == EFI_IMAGE_REL_BASED_HIGH) Store16(At, (UINT16)(Load16(At) + (UINT16)(R->Adjust >> 16)));
  if (Type == EFI_IMAGE_REL_BASED_LOW) Store16(At, (UINT16)(Load16(At) + (UINT16)R->Adjust));
  if (Type == EFI_IMAGE_REL_BASED_HIGHLOW) Store32(At, Load32(At) + (UINT32)R->Adjust);
  if (Type == EFI_IMAGE_REL_BASED_DIR64) Store64(At, Load64(At) + R->Adjust);
  return Record(Context, R, At, Width);
}

// The bytes a block's entries may reach: its page and the widest value that may start on
// the page's last byte, cut at the image's end. Tested once for the block, they let every
// entry that fits go without the per-entry bounds tests; an entry near the image's end, or
// every entry when a fixup record is kept, takes the tested path.
constexpr UINT32 kPageReach = 0x1000 + 8 - 1;

struct BlockPage {
  UINT8* Start;   // null: every entry takes the tested path
  UINT32 Room;    // bytes from Start that lie in the image
};

BlockPage PageOfBlock(ImageLoadContext* Context, const Relocation* R, UINT32 PageRva) {
  UINT64 Page;
  if (Context->FixupRecord != nullptr || !MoveForTe(PageRva, R->StrippedSize, &Page)) return {nullptr, 0};
  if (Page >= Context->ImageSize) return {nullptr, 0};
  UINT64 Left = Context->ImageSize - Page;
  UINT32 Room = Left < kPageReach ? (UINT32)Left : kPageReach;
  return {ImageSpan(Context, Page, Room), Room};
}

// The entries from At on that are of Type and lie within Last of the page, up to the first
// that is not: an entry of the type is the type's tag plus its offset, so one unsigned
// compare tests both (Last is below 0x1000, the tag of the next type up). Returns where the
// run stopped.
template <UINT32 Type>
const UINT8* ApplyRun(UINT8* Start, UINT32 Last, UINT64 Adjust, const UINT8* At, const UINT8* End) {
  if constexpr (Type == EFI_IMAGE_REL_BASED_HIGHLOW) {
    // Nearly every entry of an image is one of these: a counted loop with the adjustment
    // and the limit kept in registers, six instructions an entry (the compiler's build for
    // size reloads the adjustment and jumps twice). Only the load writes the low half of
    // the offset's register, so its upper half stays clear from one entry to the next:
    // an offset that passed the compare is below 0x1000.
    UINTN Offset = 0;
    UINTN Count = (UINTN)(End - At) / 2;
    __asm__ volatile(
        "jecxz 2f\n"
        "1:\n\t"
        "lodsw\n\t"
        "sub $0x3000, %k[off]\n\t"
        "cmp %[last], %k[off]\n\t"
        "ja 3f\n\t"
        "add %k[adj], (%[start], %[off])\n\t"
        "loop 1b\n\t"
        "jmp 2f\n"
        "3:\n\t"
        "sub $2, %[at]\n"  // the run stops at the entry that did not fit
        "2:"
        : [at] "+S"(At), [off] "+a"(Offset), [count] "+c"(Count)
        : [last] "rm"(Last), [adj] "r"((UINT32)Adjust), [start] "r"(Start)
        : "memory", "cc");
    return At;
  }
  for (; At != End; At += 2) {
    const UINT32 Offset = Load16(At) - (Type << 12);
    if (Offset > Last) break;
    if (Type == EFI_IMAGE_REL_BASED_HIGHLOW) Store32(Start + Offset, Load32(Start + Offset) + (UINT32)Adjust);
    if (Type == EFI_IMAGE_REL_BASED_DIR64) Store64(Start + Offset, Load64(Start + Offset) + Adjust);
  }
  return At;
}

// The leading 32- and 64-bit entries of a block that lie in its page's room: the images'
// blocks hold nothing else but a padding entry at the end. Returns how many it applied.
UINT32 ApplyLeadingWide(const Relocation* R, BlockPage Page, const UINT8* Entries, UINT32 Count) {
  if (Page.Start == nullptr || Page.Room < 8) return 0;
  const UINT32 Last = Page.Room - 8;  // the last offset a value of up to 8 bytes fits at
  const UINT8* End = Entries + 2 * Count;
  const UINT8* At = Entries;
  for (;;) {
    const UINT8* Next = ApplyRun<EFI_IMAGE_REL_BASED_HIGHLOW>(Page.Start, Last, R->Adjust, At, End);
    At = ApplyRun<EFI_IMAGE_REL_BASED_DIR64>(Page.Start, Last, R->Adjust, Next, End);
    if (At == Next) break;  // the entry that stopped both runs stops them again
  }
  return (UINT32)(At - Entries) / 2;
}

// Every entry as ApplyEntry would apply it, in order: an unknown type fails at the same
// entry with the same status, the entries before it applied. Past the leading wide entries
// (a padding entry, an entry near the image's end, a fixup record kept) each entry takes the
// tested path.
EFI_STATUS ApplyInPage(ImageLoadContext* Context, Relocation* R, UINT32 PageRva, BlockPage Page,
                       const UINT8* Entries, UINT32 Count) {
  for (UINT32 i = ApplyLeadingWide(R, Page, Entries, Count); i < Count; ++i) {
    EFI_STATUS Status = ApplyEntry(Context, R, PageRva, Load16(Entries + 2 * i));
    if (EfiError(Status)) return Status;
  }
  return EFI_SUCCESS;
}

// A block header that does not fit, or a block shorter than its own header (which would
// never advance), ends the relocation as a failure.
EFI_STATUS ApplyBlocks(ImageLoadContext* Context, Relocation* R) {
  for (UINT64 At = R->Blocks; At < R->End;) {
    // What lies inside the directory needs no test of its own (End is not past DirEnd).
    const UINT64 InDir = R->DirEnd - At;
    const UINT8* Header = InDir >= kBlockHeader ? R->Dir + (At - R->Blocks) : ImageSpan(Context, At, kBlockHeader);
    if (Header == nullptr) return Fail(Context, EFI_LOAD_ERROR);
    UINT32 BlockSize = Load32(Header + offsetof(EFI_IMAGE_BASE_RELOCATION, SizeOfBlock));
    const UINT8* Block = BlockSize <= InDir ? Header : ImageSpan(Context, At, BlockSize);
    if (BlockSize < kBlockHeader || Block == nullptr) return Fail(Context, EFI_LOAD_ERROR);
    UINT32 PageRva = Load32(Header + offsetof(EFI_IMAGE_BASE_RELOCATION, VirtualAddress));
    EFI_STATUS Status = ApplyInPage(Context, R, PageRva, PageOfBlock(Context, R, PageRva), Block + kBlockHeader,
                                    (BlockSize - kBlockHeader) / 2);
    if (EfiError(Status)) return Status;
    At += BlockSize;
  }
  return EFI_SUCCESS;
}

// The dispatcher calls the entry point: it must name a byte of the loaded image.
EFI_STATUS CheckEntry(ImageLoadContext* Context, UINT32 EntryRva, UINT16 StrippedSize) {
  UINT64 Offset;
  if (MoveForTe(EntryRva, StrippedSize, &Offset) && Offset < Context->ImageSize) return EFI_SUCCESS;
  Context->LoadError = LOAD_ERROR_BAD_ADDRESS;
  return EFI_LOAD_ERROR;
}

// Rewrites ImageBase in the loaded headers and describes the relocation to apply.
EFI_STATUS Prepare(ImageLoadContext* Context, UINT64 Base, Relocation* R) {
  EFI_IMAGE_DATA_DIRECTORY Dir = {0, 0};
  if (Context->IsTe) {
    EFI_TE_IMAGE_HEADER Te;
    UINT8* Header = ImageSpan(Context, 0, sizeof Te);
    if (Header == nullptr) return Fail(Context, EFI_LOAD_ERROR);
    DecodeTeHeader(Header, &Te);
    UINT64 NewBase = Base - Te.StrippedSize + TE_HEADER_SIZE;
    R->Adjust = NewBase - Te.ImageBase;
    Store64(Header + offsetof(EFI_TE_IMAGE_HEADER, ImageBase), NewBase);
    R->StrippedSize = Te.StrippedSize;
    Dir = Te.DataDirectory[EFI_TE_IMAGE_DIRECTORY_ENTRY_BASERELOC];
    Context->EntryPoint = NewBase + Te.AddressOfEntryPoint;
    if (EfiError(CheckEntry(Context, Te.AddressOfEntryPoint, Te.StrippedSize))) return EFI_LOAD_ERROR;
  } else {
    alignas(8) UINT8 Probe[PE_PROBE_SIZE];
    PeHeader Pe;
    // Headers that lie whole in the image are decoded where they lie; a copy only zero-fills
    // what would lie past its end.
    const UINT8* Headers = ImageSpan(Context, Context->HeaderOffset, sizeof Probe);
    if (Headers == nullptr) {
      ProbeLoaded(Context, Context->HeaderOffset, Probe, sizeof Probe);
      Headers = Probe;
    }
    DecodePeHeader(Headers, &Pe);
    UINT8* ImageBase = ImageSpan(Context, (UINT64)Context->HeaderOffset + Pe.ImageBaseOffset, Pe.Plus ? 8 : 4);
    if (ImageBase == nullptr) return Fail(Context, EFI_LOAD_ERROR);
    R->Adjust = Base - Pe.ImageBase;
    if (Pe.Plus) Store64(ImageBase, Base);
    else Store32(ImageBase, (UINT32)Base);
    R->StrippedSize = TE_HEADER_SIZE;
    if (Pe.NumberOfRvaAndSizes > EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC) Dir = Pe.Directory[EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC];
    Context->EntryPoint = Base + Pe.AddressOfEntryPoint;
    if (EfiError(CheckEntry(Context, Pe.AddressOfEntryPoint, TE_HEADER_SIZE))) return EFI_LOAD_ERROR;
  }
  if (Dir.Size == 0) return EFI_SUCCESS;
  if (!MoveForTe(Dir.VirtualAddress, R->StrippedSize, &R->Blocks) ||
      (R->Dir = ImageSpan(Context, R->Blocks, Dir.Size)) == nullptr)
    return Fail(Context, EFI_LOAD_ERROR);
  R->DirEnd = R->Blocks + Dir.Size;
  // A PE directory ends at its last byte, so a single byte left over never starts a block;
  // a TE directory covers its full Size.
  R->End = R->Blocks + Dir.Size - (Context->IsTe ? 0 : 1);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI RelocateImage(const ImageLoaderOps*, ImageLoadContext* Context) {
  if (Context == nullptr) return EFI_INVALID_PARAMETER;
  Context->LoadError = LOAD_ERROR_NONE;
  if (Context->NoRelocations) return EFI_SUCCESS;
  UINT64 Base = Context->RelocationTarget != 0 ? Context->RelocationTarget : Context->ImageAddress;
  Relocation R = {0, 0, 0, TE_HEADER_SIZE, 0, nullptr, 0};
  EFI_STATUS Status = Prepare(Context, Base, &R);
  if (EfiError(Status)) return Status;
  return ApplyBlocks(Context, &R);
}
