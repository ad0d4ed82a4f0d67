// The loader's operation table and its two small operations.
#include "image/image_loader.h"

namespace {

constexpr ImageLoaderOps kImageLoaderOps = {ReadImageInfo, LoadImageSections, RelocateImage, UnloadImage};

}  // namespace

EFI_STATUS GetImageLoaderOps(VOID*, const ImageLoaderOps** Result, VOID*) {
  if (Result != nullptr) *Result = &kImageLoaderOps;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UnloadImage(const ImageLoaderOps*, ImageLoadContext*) { return EFI_SUCCESS; }

VOID* RvaToAddress(ImageLoadContext* Context, UINT32 Rva) {
  // Only the first byte is checked: with ImageSize 0x3000, Rva 0x2FFF passes and 0x3000 fails. A
  // caller that needs more bytes must check where they end.
  if (Rva >= Context->ImageSize) {
    Context->LoadError = LOAD_ERROR_BAD_ADDRESS;
    return nullptr;
  }
  return reinterpret_cast<VOID*>((UINTN)(Context->ImageAddress + Rva));
}
