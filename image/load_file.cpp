// The Load File PPI: which section, which machine, and whether the image runs where it lies.
#include "image/load_file.h"

#include "core/private_data.h"
#include "core/section_search.h"
#include "core/services_anchor.h"
#include "image/load_file_memory.h"
#include "image/pe_view.h"
#include "pi/boot_mode.h"

namespace {

using pe::Load16;
using pe::Load32;

constexpr EFI_PEI_LOAD_FILE_PPI kLoadFilePpi = {LoadFile};

// Offsets from the PE signature that the in-place path reads.
constexpr UINT32 kPeMachine = 4;
// In a PE32 image the optional header starts 0x18 bytes after the signature (4 for the signature,
// 20 for the file header), so its fields at 0x10, 0x1C and 0x38 land at 0x28, 0x34 and 0x50.
constexpr UINT32 kPeEntry = 0x28;
constexpr UINT32 kPeImageBase = 0x34;
constexpr UINT32 kPeSizeOfImage = 0x50;
constexpr UINT32 kPeFieldsEnd = kPeSizeOfImage + 4;

// What ExamineTe or ExaminePe learns from the headers alone: LoadFile checks Machine, RunsInPlace
// weighs NeedsRelocation, and InPlace is the answer when nothing has to be loaded.
struct ImageFacts {
  UINT16 Machine;
  BOOLEAN NeedsRelocation;
  LoadedImage InPlace;  // the image as it lies
};

// The data of the file's TE section, else of its PE32 section; a section's data follows its
// 4-byte header, whose 24-bit size covers both.
EFI_STATUS FindImage(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE FileHandle, ImageBuffer* Image,
                     BOOLEAN* IsTe) {
  VOID* Data = nullptr;
  EFI_STATUS Status = FindSectionOrFallback(PeiServices, EFI_SECTION_TE, EFI_SECTION_PE32, FileHandle, &Data, IsTe);
  if (EfiError(Status)) return Status;
  const auto* Header = static_cast<const EFI_COMMON_SECTION_HEADER*>(Data) - 1;
  UINT32 Size = SectionSize(Header);
  *Image = {static_cast<const UINT8*>(Data), Size > sizeof *Header ? Size - (UINT32)sizeof *Header : 0};
  return EFI_SUCCESS;
}

EFI_STATUS ExamineTe(const ImageBuffer& Image, ImageFacts* Facts) {
  if (Image.Size < sizeof(EFI_TE_IMAGE_HEADER)) return EFI_LOAD_ERROR;
  EFI_TE_IMAGE_HEADER Te;
  pe::DecodeTeHeader(Image.Base, &Te);
  UINT32 Base = (UINT32)(UINTN)Image.Base;
  Facts->Machine = Te.Machine;
  // A TE image is not compared with its linked address, so on S3 resume it runs where it lies.
  Facts->NeedsRelocation = FALSE;
  // Addresses in a TE image still count from the start of the unstripped file, whose first
  // StrippedSize bytes gave way to the 40-byte header. Entry 0x1000 with 0x200 stripped lies at
  // 0x1000 + 0x28 - 0x200 = 0xE28 from Base. The 64-bit sum cannot wrap, and the first test below
  // keeps the subtraction from doing so.
  UINT64 Entry = (UINT64)Te.AddressOfEntryPoint + sizeof Te;
  if (Entry < Te.StrippedSize || Entry - Te.StrippedSize >= Image.Size) return EFI_LOAD_ERROR;
  Facts->InPlace = {Base, Image.Size, Base + (Entry - Te.StrippedSize)};
  return EFI_SUCCESS;
}

EFI_STATUS ExaminePe(const ImageBuffer& Image, ImageFacts* Facts) {
  UINT32 PeOffset = 0;
  if (Image.Size >= 2 && Load16(Image.Base) == EFI_IMAGE_DOS_SIGNATURE) {
    if (Image.Size < sizeof(EFI_IMAGE_DOS_HEADER)) return EFI_LOAD_ERROR;
    PeOffset = Load16(Image.Base + offsetof(EFI_IMAGE_DOS_HEADER, e_lfanew));
  }
  // Testing Image.Size first keeps the subtraction from wrapping. With 0x1000 bytes, 0xFAC is the
  // last PeOffset that leaves the 0x54 bytes read below inside the section.
  if (Image.Size < kPeFieldsEnd || PeOffset > Image.Size - kPeFieldsEnd) return EFI_LOAD_ERROR;
  const UINT8* Pe = Image.Base + PeOffset;
  UINT32 Base = (UINT32)(UINTN)Image.Base;
  Facts->Machine = Load16(Pe + kPeMachine);
  // A PE32+ header holds the upper half of its ImageBase here, so it always counts as moved.
  Facts->NeedsRelocation = Load32(Pe + kPeImageBase) != Base;
  UINT32 SizeOfImage = Load32(Pe + kPeSizeOfImage), Entry = Load32(Pe + kPeEntry);
  if (Entry >= SizeOfImage) return EFI_LOAD_ERROR;
  Facts->InPlace = {Base, SizeOfImage, (UINT64)Base + Entry};
  return EFI_SUCCESS;
}

// Until permanent memory is ready an image runs in place even when NeedsRelocation is set.
// Afterwards only S3 resume allows it, and then a PE image must lie at its ImageBase.
bool RunsInPlace(const EFI_PEI_SERVICES** PeiServices, const ImageFacts& Facts) {
  const CorePrivateData* Private = PrivateFromServices(PeiServices);
  if (!Private->PermanentMemoryReady) return true;
  // Without a hand-off HOB the mode counts as 0, which is not S3 resume, so the image goes to
  // memory.
  EFI_BOOT_MODE Mode = Private->HandoffHob != nullptr ? Private->HandoffHob->BootMode : 0;
  return Mode == EFI_BOOT_ON_S3_RESUME && !Facts.NeedsRelocation;
}

}  // namespace

const EFI_PEI_PPI_DESCRIPTOR LoadFilePpiDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiLoadFilePpiGuid,
    const_cast<EFI_PEI_LOAD_FILE_PPI*>(&kLoadFilePpi)};

EFI_STATUS EFIAPI LoadFile(const EFI_PEI_LOAD_FILE_PPI*, EFI_PEI_FILE_HANDLE FileHandle,
                           EFI_PHYSICAL_ADDRESS* ImageAddress, UINT64* ImageSize, EFI_PHYSICAL_ADDRESS* EntryPoint,
                           UINT32* AuthenticationState) {
  if (EntryPoint == nullptr || AuthenticationState == nullptr) return EFI_INVALID_PARAMETER;
  *EntryPoint = 0;
  *AuthenticationState = 0;
  // The PPI's parameters include no services pointer, so it has to come from the anchor.
  const EFI_PEI_SERVICES** PeiServices = ReadServicesAnchor();
  ImageBuffer Image;
  BOOLEAN IsTe;
  EFI_STATUS Status = FindImage(PeiServices, FileHandle, &Image, &IsTe);
  if (EfiError(Status)) return Status;
  ImageFacts Facts;
  Status = IsTe ? ExamineTe(Image, &Facts) : ExaminePe(Image, &Facts);
  if (EfiError(Status)) return Status;
  if (Facts.Machine != IMAGE_FILE_MACHINE_I386 && Facts.Machine != IMAGE_FILE_MACHINE_EBC &&
      Facts.Machine != IMAGE_FILE_MACHINE_X64)
    return EFI_UNSUPPORTED;
  // Starts as the in-place answer; LoadIntoMemory overwrites it only when it succeeds.
  LoadedImage Result = Facts.InPlace;
  if (!RunsInPlace(PeiServices, Facts)) {
    Status = LoadIntoMemory(PeiServices, &Image, &Result);
    if (EfiError(Status)) return Status;
  }
  if (ImageAddress != nullptr) *ImageAddress = Result.Address;
  if (ImageSize != nullptr) *ImageSize = Result.Size;
  *EntryPoint = Result.EntryPoint;
  return EFI_SUCCESS;
}

EFI_STATUS LoadFileViaPpi(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE FileHandle, UINT64* ImageAddress,
                          UINT64* ImageSize, UINT64* EntryPoint) {
  EFI_PEI_PPI_DESCRIPTOR* Descriptor = nullptr;
  VOID* Ppi = nullptr;
  EFI_STATUS Status = (*PeiServices)->LocatePpi(PeiServices, &gEfiPeiLoadFilePpiGuid, 0, &Descriptor, &Ppi);
  if (EfiError(Status)) return Status;
  const auto* Loader = static_cast<const EFI_PEI_LOAD_FILE_PPI*>(Ppi);
  // LoadFile refuses a null AuthenticationState, so a local takes the value, which is then
  // dropped.
  UINT32 AuthenticationState = 0;
  return Loader->LoadFile(Loader, FileHandle, ImageAddress, ImageSize, EntryPoint, &AuthenticationState);
}
