// Loads into memory: the read routine's page, the image's pages, then the loader's three steps.
#include "image/load_file_memory.h"

#include "core/boot_phase.h"
#include "core/mem.h"
#include "core/private_data.h"

namespace {

constexpr UINT64 kPageSize = 4096;

// The page address where the allocation failed or cannot be used: the loader then refuses
// the zero destination instead of writing wherever the image was linked.
UINT64 ImagePages(const EFI_PEI_SERVICES** PeiServices, UINT64 Bytes) {
  UINT64 Pages = (Bytes + kPageSize - 1) / kPageSize;
  if (Pages > (UINTN)-1) return 0;
  EFI_PHYSICAL_ADDRESS Address = 0;
  EFI_STATUS Status = (*PeiServices)->AllocatePages(PeiServices, EfiBootServicesData, (UINTN)Pages, &Address);
  return EfiError(Status) ? 0 : Address;
}

}  // namespace

EFI_STATUS GetReadStub(const EFI_PEI_SERVICES** PeiServices, IMAGE_READ_ROUTINE* Routine) {
  CorePrivateData* Private = PrivateFromServices(PeiServices);
  if (Private->ReadStubCopy == 0) {
    EFI_PHYSICAL_ADDRESS Page = 0;
    EFI_STATUS Status = (*PeiServices)->AllocatePages(PeiServices, EfiBootServicesData, 1, &Page);
    if (EfiError(Status) || Page == 0 || Page > 0xFFFFFFFFull - kPageSize + 1) return EFI_OUT_OF_RESOURCES;
    const UINT8* Code = reinterpret_cast<const UINT8*>(&ReadFromImageBuffer);
    UINT8* Copy = reinterpret_cast<UINT8*>((UINTN)Page);
    CopyMem(Copy, const_cast<UINT8*>(Code), READ_STUB_BYTES);
    Private->ReadStubCopy = (UINT32)Page;
  }
  *Routine = reinterpret_cast<IMAGE_READ_ROUTINE>((UINTN)Private->ReadStubCopy);
  return EFI_SUCCESS;
}

EFI_STATUS LoadIntoMemory(const EFI_PEI_SERVICES** PeiServices, const ImageBuffer* Image, LoadedImage* Result) {
  ImageLoadContext Context = {};
  Context.ReadHandle = const_cast<ImageBuffer*>(Image);
  EFI_STATUS Status = GetReadStub(PeiServices, &Context.ReadCallback);
  if (EfiError(Status)) return Status;
  const auto* Ops = static_cast<const ImageLoaderOps*>(PrivateFromServices(PeiServices)->ImageLoaderOpsPtr);
  if (Ops == nullptr) return EFI_NOT_READY;
  Status = Ops->ReadImageInfo(Ops, &Context);
  if (EfiError(Status)) return Status;
  Context.ImageAddress = ImagePages(PeiServices, Context.ImageSize);
  MarkBootPhase(BootPhase::CopyBegin);
  Status = Ops->LoadImageSections(Ops, &Context);
  MarkBootPhase(BootPhase::CopyEnd);
  if (EfiError(Status)) return Status;
  Status = Ops->RelocateImage(Ops, &Context);
  if (EfiError(Status)) return Status;
  // An image without relocations keeps the entry LoadImageSections found, 0 when outside.
  if (Context.EntryPoint < Context.ImageAddress || Context.EntryPoint - Context.ImageAddress >= Context.ImageSize) {
    Context.LoadError = LOAD_ERROR_BAD_ADDRESS;
    return EFI_LOAD_ERROR;
  }
  *Result = {Context.ImageAddress, Context.ImageSize, Context.EntryPoint};
  return EFI_SUCCESS;
}
