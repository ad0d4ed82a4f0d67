// libFuzzer harness: the Load File PPI after permanent memory, on arbitrary bytes as the
// image of a firmware file's TE section (when they begin with "VZ") or PE32 section: the
// read routine's copy in its page, the image's pages, the loader's three steps. The file
// is a heap block of exactly its size; a loaded image must lie in permanent memory with
// its entry point inside it, and a failure must leave the results as documented.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_core.h"
#include "image/image_loader.h"
#include "image/load_file.h"

namespace {

constexpr size_t kMaxImage = 64 * 1024;
constexpr size_t kFileHeader = sizeof(EFI_FFS_FILE_HEADER);
constexpr size_t kSectionHeader = sizeof(EFI_COMMON_SECTION_HEADER);

uint8_t* File(const uint8_t* data, size_t size, size_t* total) {
  *total = kFileHeader + kSectionHeader + size;
  auto* f = static_cast<uint8_t*>(calloc(1, *total));
  f[18] = EFI_FV_FILETYPE_PEIM;
  f[20] = (uint8_t)*total, f[21] = (uint8_t)(*total >> 8), f[22] = (uint8_t)(*total >> 16);
  uint8_t* s = f + kFileHeader;
  size_t sectionSize = kSectionHeader + size;
  s[0] = (uint8_t)sectionSize, s[1] = (uint8_t)(sectionSize >> 8), s[2] = (uint8_t)(sectionSize >> 16);
  s[3] = size >= 2 && data[0] == 'V' && data[1] == 'Z' ? EFI_SECTION_TE : EFI_SECTION_PE32;
  if (size != 0) memcpy(s + kSectionHeader, data, size);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzcore::Core* core = new fuzzcore::Core();
  if (size > kMaxImage) return 0;
  core->Start();
  core->Install();
  const ImageLoaderOps* ops = nullptr;
  GetImageLoaderOps(nullptr, &ops, nullptr);
  core->record.ImageLoaderOpsPtr = ops;
  size_t total = 0;
  uint8_t* file = File(data, size, &total);
  EFI_PHYSICAL_ADDRESS address = 0x5A5A, entry = 0x5A5A;
  UINT64 imageSize = 0x5A5A;
  UINT32 auth = 0x5A5A;
  EFI_STATUS s = LoadFile(nullptr, file, &address, &imageSize, &entry, &auth);
  if (auth != 0) abort();
  if (s == EFI_SUCCESS) {
    if (!core->InMemory(address, imageSize) || address % 4096 != 0) abort();
    if (entry < address || entry - address >= imageSize) abort();
  } else if (entry != 0 || address != 0x5A5A || imageSize != 0x5A5A) {
    abort();
  }
  free(file);
  return 0;
}
