// Running image/'s loader over a byte buffer: a read routine on the buffer, a destination
// aligned as the loader asks, and the loader's error detail turned into words.
#include "tools/fwimage/lib/pe_load_check.h"

#include <cstdlib>
#include <memory>

#include "image/image_loader.h"
#include "tools/fwimage/lib/pe_image.h"

namespace fwimage {

namespace {

// Limits the alignment an image can ask for before it is used to allocate the destination.
constexpr uint32_t kMaxCheckedAlignment = 1u << 20;

// A read that runs past the end is shortened and still succeeds, with *Size telling the loader
// what it got: 40 bytes at offset 90 of 100 yield 10. Only an offset beyond the end fails, which
// also keeps the subtraction from wrapping.
EFI_STATUS EFIAPI ReadFromBuffer(VOID* Handle, UINT32 Offset, UINT32* Size, VOID* Buffer) {
  const Bytes& b = *static_cast<const Bytes*>(Handle);
  if (Offset > b.size()) return EFI_INVALID_PARAMETER;
  if (*Size > b.size() - Offset) *Size = (UINT32)(b.size() - Offset);
  std::copy(b.begin() + Offset, b.begin() + Offset + *Size, static_cast<uint8_t*>(Buffer));
  return EFI_SUCCESS;
}

std::string Why(const char* step, const ImageLoadContext& c) {
  static const char* const kErrors[] = {"no detail", "a read failed or debug data cannot be placed", "",
                                        "no TE or PE header it can use", "an unsupported subsystem",
                                        "an address outside the image", "a destination too small",
                                        "a misaligned destination", "a section outside the image",
                                        "a bad relocation"};
  std::string detail = c.LoadError < sizeof kErrors / sizeof *kErrors ? kErrors[c.LoadError] : "error " + std::to_string(c.LoadError);
  return std::string("the firmware's loader refuses it in ") + step + ": " + detail;
}

// Memory from aligned_alloc has to go back through free, not delete.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

}  // namespace

std::string LoadWithFirmwareLoader(const Bytes& image, uint64_t base, LoadedImage* out) {
  const ImageLoaderOps* ops = nullptr;
  GetImageLoaderOps(nullptr, &ops, nullptr);
  ImageLoadContext c{};
  c.ReadCallback = ReadFromBuffer;
  c.ReadHandle = const_cast<Bytes*>(&image);
  if (ops->ReadImageInfo(ops, &c) != EFI_SUCCESS) return Why("ReadImageInfo", c);
  uint32_t align = c.IsTe ? 8 : c.SectionAlignment;
  if (c.ImageSize == 0 || c.ImageSize > kMaxImageSize || align == 0 || align > kMaxCheckedAlignment || align & (align - 1))
    return "its size " + Hex(c.ImageSize) + " or alignment " + Hex(align) + " is beyond what the loader is checked with";
  if (align < sizeof(void*)) align = sizeof(void*);
  std::unique_ptr<uint8_t, FreeDeleter> dest(static_cast<uint8_t*>(std::aligned_alloc(align, AlignUp((size_t)c.ImageSize, align))));
  if (!dest) throw Error("out of memory checking an image of " + Hex(c.ImageSize) + " bytes");
  // The loader writes the headers and every section; whatever it leaves stays this pattern,
  // so that code reading bytes no section gave (a relocation block cut short) reads
  // entries of an unknown type rather than zeros that pass for padding.
  std::fill_n(dest.get(), (size_t)c.ImageSize, kUnwrittenByte);
  c.ImageAddress = (UINT64)(uintptr_t)dest.get();
  if (ops->LoadImageSections(ops, &c) != EFI_SUCCESS) return Why("LoadImageSections", c);
  c.RelocationTarget = base;
  if (ops->RelocateImage(ops, &c) != EFI_SUCCESS) return Why("RelocateImage", c);
  out->memory.assign(dest.get(), dest.get() + c.ImageSize);
  out->base = base;
  out->entry = c.EntryPoint;
  out->te = c.IsTe;
  return "";
}

}  // namespace fwimage
