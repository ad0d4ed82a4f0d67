// ReadImageInfo: what an image needs, taken from its headers.
#include "image/pe_debug.h"
#include "pi/hob.h"

namespace {

using namespace pe;

bool KnownMachine(UINT16 Machine) {
  return Machine == IMAGE_FILE_MACHINE_I386 || Machine == IMAGE_FILE_MACHINE_X64 || Machine == IMAGE_FILE_MACHINE_EBC;
}

// Records why the headers were refused; the status alone would not tell a bad header from a bad
// subsystem.
EFI_STATUS Refuse(ImageLoadContext* Context, UINT32 Error) {
  Context->LoadError = Error;
  return EFI_UNSUPPORTED;
}

EFI_STATUS TakeTeHeader(ImageLoadContext* Context, const UINT8* Probe, EFI_TE_IMAGE_HEADER* Te) {
  DecodeTeHeader(Probe, Te);
  UINT64 HeaderBytes;
  // The headers end where the code begins, so SizeOfHeaders is BaseOfCode adjusted for the
  // stripped bytes, and it must fit its 32-bit field.
  if (!MoveForTe(Te->BaseOfCode, Te->StrippedSize, &HeaderBytes) || HeaderBytes > 0xFFFFFFFFull)
    return Refuse(Context, LOAD_ERROR_BAD_HEADER);
  Context->IsTe = TRUE;
  Context->Machine = Te->Machine;
  Context->Subsystem = Te->Subsystem;
  // Only provisional: SetTeImageSize works out the size once the subsystem has been accepted.
  Context->ImageSize = 0;
  Context->SectionAlignment = 4096;
  Context->SizeOfHeaders = (UINT32)HeaderBytes;
  return EFI_SUCCESS;
}

EFI_STATUS TakePeHeader(ImageLoadContext* Context, const UINT8* Probe, PeHeader* Pe) {
  DecodePeHeader(Probe, Pe);
  BOOLEAN MachineListed = Pe->Machine == IMAGE_FILE_MACHINE_I386 || Pe->Machine == IMAGE_FILE_MACHINE_IA64 ||
                          Pe->Machine == IMAGE_FILE_MACHINE_X64;
  BOOLEAN MagicListed = Pe->Magic == EFI_IMAGE_NT_OPTIONAL_HDR32_MAGIC || Pe->Magic == EFI_IMAGE_NT_OPTIONAL_HDR64_MAGIC;
  // Either a listed machine or a listed magic is enough. An EBC image gets through on its magic,
  // while an IA64 image passes here and is turned away by KnownMachine in ReadHeaders.
  if (!MachineListed && !MagicListed) return Refuse(Context, LOAD_ERROR_BAD_HEADER);
  Context->IsTe = FALSE;
  Context->Machine = Pe->Machine;
  Context->Subsystem = Pe->Subsystem;
  Context->ImageSize = Pe->SizeOfImage;
  Context->SectionAlignment = Pe->SectionAlignment;
  Context->SizeOfHeaders = Pe->SizeOfHeaders;
  return EFI_SUCCESS;
}

// The DOS header (when there is one) gives HeaderOffset; the bytes there are a TE or PE header.
EFI_STATUS ReadHeaders(ImageLoadContext* Context, PeHeader* Pe, EFI_TE_IMAGE_HEADER* Te) {
  UINT8 Dos[DOS_PROBE_SIZE];
  EFI_STATUS Status = ReadProbe(Context, 0, sizeof Dos, Dos);
  if (EfiError(Status)) return Status;
  // Without a DOS header the TE or PE header is expected at the very start of the file.
  Context->HeaderOffset =
      Load16(Dos) == EFI_IMAGE_DOS_SIGNATURE ? Load32(Dos + offsetof(EFI_IMAGE_DOS_HEADER, e_lfanew)) : 0;
  alignas(8) UINT8 Probe[PE_PROBE_SIZE];
  Status = ReadProbe(Context, Context->HeaderOffset, sizeof Probe, Probe);
  if (EfiError(Status)) return Status;
  // Only one of Te and Pe is filled, depending on the signature; callers must look at IsTe before
  // using either.
  if (Load16(Probe) == EFI_TE_IMAGE_HEADER_SIGNATURE) {
    Status = TakeTeHeader(Context, Probe, Te);
  } else if (Load32(Probe) == EFI_IMAGE_NT_SIGNATURE) {
    Status = TakePeHeader(Context, Probe, Pe);
  } else {
    Status = Refuse(Context, LOAD_ERROR_BAD_HEADER);
  }
  if (EfiError(Status)) return Status;
  // A machine outside KnownMachine gives EFI_UNSUPPORTED with LoadError still LOAD_ERROR_NONE,
  // unlike the refusals made through Refuse.
  return KnownMachine(Context->Machine) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS SetMemoryTypes(ImageLoadContext* Context) {
  switch (Context->Subsystem) {
    case EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION:
      Context->CodeMemoryType = EfiLoaderCode;
      Context->DataMemoryType = EfiLoaderData;
      return EFI_SUCCESS;
    case EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER:
      Context->CodeMemoryType = EfiBootServicesCode;
      Context->DataMemoryType = EfiBootServicesData;
      return EFI_SUCCESS;
    case EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER:
    case EFI_IMAGE_SUBSYSTEM_SAL_RUNTIME_DRIVER:
      Context->CodeMemoryType = EfiRuntimeServicesCode;
      Context->DataMemoryType = EfiRuntimeServicesData;
      return EFI_SUCCESS;
    default:
      return Refuse(Context, LOAD_ERROR_BAD_SUBSYSTEM);
  }
}

// TE images carry no SizeOfImage: they end with whichever of their two directories starts later.
void SetTeImageSize(ImageLoadContext* Context, const EFI_TE_IMAGE_HEADER& Te) {
  const EFI_IMAGE_DATA_DIRECTORY& Reloc = Te.DataDirectory[EFI_TE_IMAGE_DIRECTORY_ENTRY_BASERELOC];
  const EFI_IMAGE_DATA_DIRECTORY& Debug = Te.DataDirectory[EFI_TE_IMAGE_DIRECTORY_ENTRY_DEBUG];
  // With relocations at 0x3000, size 0x100, and debug data at 0x2800, the image ends at 0x3100. On
  // equal addresses the relocation directory counts. The sum is 64-bit, so it cannot wrap.
  const EFI_IMAGE_DATA_DIRECTORY& Last = Debug.VirtualAddress > Reloc.VirtualAddress ? Debug : Reloc;
  Context->ImageSize = (UINT64)Last.VirtualAddress + Last.Size;
}

}  // namespace

EFI_STATUS EFIAPI ReadImageInfo(const ImageLoaderOps*, ImageLoadContext* Context) {
  if (Context == nullptr) return EFI_INVALID_PARAMETER;
  // Cleared before any header is read, so a context used before does not carry an old error or
  // debug entry into this image.
  Context->LoadError = LOAD_ERROR_NONE;
  Context->DebugEntryRva = 0;
  PeHeader Pe;
  EFI_TE_IMAGE_HEADER Te;
  EFI_STATUS Status = ReadHeaders(Context, &Pe, &Te);
  if (EfiError(Status)) return Status;
  Status = SetMemoryTypes(Context);
  if (EfiError(Status)) return Status;
  Context->RelocationTarget = 0;
  Context->CodeViewRecord = nullptr;
  Context->PdbName = nullptr;
  if (Context->IsTe) {
    // The linked address of the TE header itself: ImageBase 0xFFE00000 with 0x200 stripped gives
    // 0xFFE00000 + 0x200 - 0x28 = 0xFFE001D8. LoadIntoMemory replaces ImageAddress with its own
    // pages before the sections are loaded.
    Context->ImageAddress = Te.ImageBase + Te.StrippedSize - TE_HEADER_SIZE;
    Context->NoRelocations = FALSE;
    SetTeImageSize(Context, Te);
    return FindTeCodeView(Context, Te);
  }
  Context->ImageAddress = Pe.ImageBase;
  Context->NoRelocations = (Pe.Characteristics & EFI_IMAGE_FILE_RELOCS_STRIPPED) != 0;
  // Needs the HeaderOffset and ImageSize that ReadHeaders stored, since it finds the section table
  // from the one and may enlarge the other.
  return FindPeCodeView(Context, Pe);
}
