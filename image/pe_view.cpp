// Bounded views of PE and TE images.
#include "image/pe_view.h"

#include "core/string_ops.h"

namespace pe {

namespace {

// Decodes PE and TE headers from byte buffers and gives bounded access to the loaded image and its
// file. A header is first fetched with ReadProbe or ProbeLoaded, which zero-fill what is absent,
// and then decoded by functions that do no bounds checks of their own. MoveForTe adjusts an RVA or
// file offset before ImageSpan turns it into a pointer or ReadExact reads from it. The read
// functions go through the context's ReadCallback and note failures in LoadError.
constexpr UINT32 kOptional = offsetof(EFI_IMAGE_NT_HEADERS32, OptionalHeader);

// Optional-header form: IA32 is PE32, IA64 and X64 are PE32+, anything else follows Magic.
bool IsPlusForm(UINT16 Machine, UINT16 Magic) {
  if (Machine == IMAGE_FILE_MACHINE_I386) return false;
  if (Machine == IMAGE_FILE_MACHINE_IA64 || Machine == IMAGE_FILE_MACHINE_X64) return true;
  return Magic != EFI_IMAGE_NT_OPTIONAL_HDR32_MAGIC;
}

template <typename Optional>
void DecodeOptional(const UINT8* Opt, PeHeader* H) {
  H->AddressOfEntryPoint = Load32(Opt + offsetof(Optional, AddressOfEntryPoint));
  H->SectionAlignment = Load32(Opt + offsetof(Optional, SectionAlignment));
  H->SizeOfImage = Load32(Opt + offsetof(Optional, SizeOfImage));
  H->SizeOfHeaders = Load32(Opt + offsetof(Optional, SizeOfHeaders));
  H->Subsystem = Load16(Opt + offsetof(Optional, Subsystem));
  H->NumberOfRvaAndSizes = Load32(Opt + offsetof(Optional, NumberOfRvaAndSizes));
  H->ImageBaseOffset = kOptional + offsetof(Optional, ImageBase);
  UINT32 count = H->NumberOfRvaAndSizes;
  if (count > EFI_IMAGE_NUMBER_OF_DIRECTORY_ENTRIES) count = EFI_IMAGE_NUMBER_OF_DIRECTORY_ENTRIES;
  // The entries the header has, as they lie (two dwords each), and zero past them: one copy
  // and one fill instead of two tests and two loads an entry.
  UINT8* to = reinterpret_cast<UINT8*>(H->Directory);
  const UINT32 bytes = count * (UINT32)sizeof(EFI_IMAGE_DATA_DIRECTORY);
  CopyBytes(to, Opt + offsetof(Optional, DataDirectory), bytes);
  ZeroBytes(to + bytes, sizeof(H->Directory) - bytes);
}

}  // namespace

// Probe must hold PE_PROBE_SIZE readable bytes whichever form is chosen. Nothing is validated
// here: the signature and sizes are passed on as found. The 4 added to the offsets steps over the
// signature.
void DecodePeHeader(const UINT8* Probe, PeHeader* H) {
  H->Signature = Load32(Probe);
  H->Machine = Load16(Probe + 4 + offsetof(EFI_IMAGE_FILE_HEADER, Machine));
  H->NumberOfSections = Load16(Probe + 4 + offsetof(EFI_IMAGE_FILE_HEADER, NumberOfSections));
  H->SizeOfOptionalHeader = Load16(Probe + 4 + offsetof(EFI_IMAGE_FILE_HEADER, SizeOfOptionalHeader));
  H->Characteristics = Load16(Probe + 4 + offsetof(EFI_IMAGE_FILE_HEADER, Characteristics));
  const UINT8* Opt = Probe + kOptional;
  H->Magic = Load16(Opt);
  H->Plus = IsPlusForm(H->Machine, H->Magic);
  if (H->Plus) {
    DecodeOptional<EFI_IMAGE_OPTIONAL_HEADER64>(Opt, H);
    H->ImageBase = Load64(Opt + offsetof(EFI_IMAGE_OPTIONAL_HEADER64, ImageBase));
  } else {
    DecodeOptional<EFI_IMAGE_OPTIONAL_HEADER32>(Opt, H);
    H->ImageBase = Load32(Opt + offsetof(EFI_IMAGE_OPTIONAL_HEADER32, ImageBase));
  }
}

void DecodeTeHeader(const UINT8* Probe, EFI_TE_IMAGE_HEADER* Header) {
  __builtin_memcpy(Header, Probe, sizeof *Header);
}

bool MoveForTe(UINT64 Value, UINT16 StrippedSize, UINT64* Moved) {
  UINT64 Raised = Value + TE_HEADER_SIZE;  // Value comes from a 32-bit field: no wrap
  // With 0x200 bytes stripped and a 0x28-byte header, 0x1D8 moves to 0 and 0x1D7 fails. On failure
  // Moved is not written.
  if (Raised < StrippedSize) return false;
  *Moved = Raised - StrippedSize;
  return true;
}

UINT8* ImageSpan(const ImageLoadContext* Context, UINT64 Offset, UINT64 Length) {
  UINT64 Size = Context->ImageSize;
  // Testing Offset first keeps the subtraction from wrapping. In an image of 0x3000 bytes, offset
  // 0x2FF0 allows a length of 0x10 but not 0x11; a zero length at the exact end is accepted.
  if (Offset > Size || Length > Size - Offset) return nullptr;
  // The highest address the processor can form; counted as a last address so that it also
  // holds where pointers are 64 bits wide (the host tool runs this loader natively).
  const UINT64 Last = (UINT64)(UINTN)-1;
  UINT64 Base = Context->ImageAddress, End = Offset + Length;
  // Compares the last byte, not the end, so an image may finish at the top of memory: with 32-bit
  // pointers, base 0xFFFFF000 and End 0x1000 pass. An End of 0 has no last byte and would wrap if
  // reduced.
  if (Base > Last || (End != 0 && End - 1 > Last - Base)) return nullptr;
  return reinterpret_cast<UINT8*>((UINTN)(Base + Offset));
}

EFI_STATUS ReadExact(ImageLoadContext* Context, UINT64 Offset, UINT32 Length, VOID* Buffer) {
  // The callback takes a 32-bit offset, so a larger one would be cut down and read the wrong
  // place.
  if (Offset > 0xFFFFFFFFull) {
    Context->LoadError = LOAD_ERROR_READ;
    return EFI_LOAD_ERROR;
  }
  UINT32 Count = Length;
  EFI_STATUS Status = Context->ReadCallback(Context->ReadHandle, (UINT32)Offset, &Count, Buffer);
  // The callback reports the bytes read through Count, so a short read is a failure even when its
  // status is success.
  if (EfiError(Status) || Count != Length) {
    Context->LoadError = LOAD_ERROR_READ;
    return EfiError(Status) ? Status : EFI_LOAD_ERROR;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ReadProbe(ImageLoadContext* Context, UINT32 Offset, UINT32 Length, UINT8* Buffer) {
  ZeroBytes(Buffer, Length);
  UINT32 Count = Length;
  EFI_STATUS Status = Context->ReadCallback(Context->ReadHandle, Offset, &Count, Buffer);
  if (EfiError(Status)) {
    Context->LoadError = LOAD_ERROR_READ;
    return Status;
  }
  // Clears the tail again, since the callback may have written beyond the count it reports.
  if (Count < Length) ZeroBytes(Buffer + Count, Length - Count);
  return EFI_SUCCESS;
}

void ProbeLoaded(const ImageLoadContext* Context, UINT64 Offset, UINT8* Probe, UINT32 Length) {
  ZeroBytes(Probe, Length);
  UINT64 Size = Context->ImageSize;
  // Past the end nothing is available and Probe stays zero, with no error reported. For an image
  // of 0x1000 bytes, a 264-byte probe at 0xFC0 copies 64 bytes and leaves 200 zero.
  UINT64 Available = Offset < Size ? Size - Offset : 0;
  UINT32 Count = Available < Length ? (UINT32)Available : Length;
  const UINT8* From = ImageSpan(Context, Offset, Count);
  if (From != nullptr) CopyBytes(Probe, From, Count);
}

// Through the string routines: the probes alone take 264 bytes each, and a section's
// uninitialised tail may take pages.
void CopyBytes(UINT8* To, const UINT8* From, UINTN Length) { StringCopyUp(To, From, Length); }

void ZeroBytes(UINT8* To, UINTN Length) { StringFill(To, 0, Length); }

}  // namespace pe
