// libFuzzer harness: the Decompress PPI itself, after permanent memory, on arbitrary bytes
// as the stream of a type-1 compression section (the decoder's seeds serve as they are).
// The section is a heap block of exactly its size; the output must lie in pages of
// permanent memory, and the borrowed work area must leave the HOB list where it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_core.h"
#include "image/decompress_ppi.h"

namespace {

constexpr size_t kMaxStream = 64 * 1024;
constexpr uint32_t kMaxOutput = 256 * 1024;

uint8_t* Section(const uint8_t* data, size_t size, size_t* total) {
  *total = sizeof(EFI_COMPRESSION_SECTION) + size;
  auto* s = static_cast<uint8_t*>(malloc(*total));
  s[0] = (uint8_t)*total, s[1] = (uint8_t)(*total >> 8), s[2] = (uint8_t)(*total >> 16);
  s[3] = EFI_SECTION_COMPRESSION;
  memset(s + 4, 0xA5, 4);  // the uncompressed length field, which Decompress does not use
  s[8] = EFI_STANDARD_COMPRESSION;
  memcpy(s + sizeof(EFI_COMPRESSION_SECTION), data, size);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzcore::Core* core = new fuzzcore::Core();
  if (size == 0 || size > kMaxStream) return 0;
  // Large outputs only slow the run: the decoder's own harness covers them.
  if (size >= 8 && (data[4] | data[5] << 8 | data[6] << 16 | (uint32_t)data[7] << 24) > kMaxOutput) return 0;
  core->Start();
  core->Install();
  size_t total = 0;
  uint8_t* section = Section(data, size, &total);
  const EFI_HOB_HANDOFF_INFO_TABLE before = *core->record.HandoffHob;
  VOID* out = nullptr;
  UINTN outSize = 0;
  EFI_STATUS s = Decompress(nullptr, reinterpret_cast<EFI_COMPRESSION_SECTION*>(section), &out, &outSize);
  const EFI_HOB_HANDOFF_INFO_TABLE& after = *core->record.HandoffHob;
  if (after.EfiFreeMemoryBottom < before.EfiFreeMemoryBottom || after.EfiEndOfHobList < before.EfiEndOfHobList)
    abort();
  if (s == EFI_SUCCESS) {
    if (!core->InMemory((uintptr_t)out, outSize)) abort();
  } else if (s != EFI_INVALID_PARAMETER && s != EFI_UNSUPPORTED && s != EFI_OUT_OF_RESOURCES) {
    abort();
  }
  free(section);
  return 0;
}
