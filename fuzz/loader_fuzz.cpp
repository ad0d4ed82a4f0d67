// libFuzzer harness: the PE32, PE32+ and TE loader on arbitrary bytes, read through the
// Load File read routine. The destination is a heap block of exactly ImageSize bytes
// aligned to SectionAlignment and the fixup record one of exactly FixupRecordSize bytes, so
// any write past either trips the address checker. Pointers the loader hands back must lie
// inside the destination.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/image_loader.h"
#include "image/load_file.h"
#include "pi/pe.h"

namespace {

constexpr uint64_t kMaxImageSize = 1u << 20;
constexpr uint32_t kMaxAlignment = 1u << 16;
constexpr uint32_t kMaxFixupRecord = 1u << 22;

bool Documented(EFI_STATUS s, std::initializer_list<EFI_STATUS> allowed) {
  for (EFI_STATUS a : allowed) {
    if (s == a) return true;
  }
  return false;
}

bool InsideOrNull(const void* p, const uint8_t* base, uint64_t size) {
  const uint8_t* at = static_cast<const uint8_t*>(p);
  return p == nullptr || (at >= base && (uint64_t)(at - base) < size);
}

// An image whose relocations were stripped loads only at its linked address, which the
// harness cannot give it: such images are loaded again with the flag cleared, so that their
// sections and relocations are exercised too.
std::vector<uint8_t> WithRelocationsAllowed(const uint8_t* data, size_t size, const ImageLoadContext& info) {
  std::vector<uint8_t> copy(data, data + size);
  uint64_t at = (uint64_t)info.HeaderOffset + 4 + offsetof(EFI_IMAGE_FILE_HEADER, Characteristics);
  if (at + 2 <= size) copy[at] &= (uint8_t)~EFI_IMAGE_FILE_RELOCS_STRIPPED;
  return copy;
}

void LoadAndRelocate(const ImageLoaderOps* ops, ImageLoadContext& ctx) {
  if (ctx.ImageSize > kMaxImageSize) return;
  uint32_t align = ctx.SectionAlignment;
  if (align == 0 || (align & (align - 1)) != 0 || align > kMaxAlignment) return;
  if (align < sizeof(void*)) align = sizeof(void*);
  void* dest = nullptr;
  if (posix_memalign(&dest, align, (size_t)ctx.ImageSize) != 0) abort();
  uint8_t* base = static_cast<uint8_t*>(dest);
  uint64_t imageSize = ctx.ImageSize;
  ctx.ImageAddress = (UINT64)(uintptr_t)dest;
  EFI_STATUS s = ops->LoadImageSections(ops, &ctx);
  if (!Documented(s, {EFI_SUCCESS, EFI_INVALID_PARAMETER, EFI_BUFFER_TOO_SMALL, EFI_LOAD_ERROR, EFI_UNSUPPORTED}))
    abort();
  if (s == EFI_SUCCESS) {
    if (!InsideOrNull(ctx.CodeViewRecord, base, imageSize) || !InsideOrNull(ctx.PdbName, base, imageSize) ||
        !InsideOrNull(reinterpret_cast<void*>((uintptr_t)ctx.HiiResource), base, imageSize) ||
        ctx.HiiResource > UINTPTR_MAX)
      abort();
    uint32_t recordSize = ctx.FixupRecordSize < kMaxFixupRecord ? ctx.FixupRecordSize : kMaxFixupRecord;
    void* record = malloc(recordSize);
    ctx.FixupRecord = record;
    ctx.FixupRecordSize = recordSize;
    s = ops->RelocateImage(ops, &ctx);
    if (!Documented(s, {EFI_SUCCESS, EFI_LOAD_ERROR, EFI_UNSUPPORTED})) abort();
    free(record);
  }
  free(dest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  const ImageLoaderOps* ops = nullptr;
  GetImageLoaderOps(nullptr, &ops, nullptr);
  ImageBuffer image = {data, (UINT32)size};
  ImageLoadContext ctx = {};
  ctx.ReadCallback = ReadFromImageBuffer;
  ctx.ReadHandle = &image;
  EFI_STATUS s = ops->ReadImageInfo(ops, &ctx);
  if (!Documented(s, {EFI_SUCCESS, EFI_UNSUPPORTED, EFI_LOAD_ERROR})) abort();
  if (EfiError(s)) return 0;
  if (ctx.NoRelocations) {
    std::vector<uint8_t> allowed = WithRelocationsAllowed(data, size, ctx);
    ImageBuffer again = {allowed.data(), (UINT32)allowed.size()};
    ImageLoadContext ctx2 = {};
    ctx2.ReadCallback = ReadFromImageBuffer;
    ctx2.ReadHandle = &again;
    if (EfiError(ops->ReadImageInfo(ops, &ctx2)) || ctx2.NoRelocations) return 0;
    LoadAndRelocate(ops, ctx2);
    return 0;
  }
  LoadAndRelocate(ops, ctx);
  return 0;
}
