// libFuzzer harness: the decoder on arbitrary bytes. The source, destination and work
// area are heap blocks of exactly their stated sizes, so any access outside them trips
// the address checker.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/decompress.h"

namespace {

// Larger outputs only check that a mismatched destination size is refused: decoding
// 16 KiB per input keeps the harness near ten thousand inputs a second.
constexpr uint32_t kMaxOutput = 1u << 14;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UINT32 destSize = 0, scratchSize = 0;
  if (EfiError(GetCompressedInfo(data, (UINT32)size, &destSize, &scratchSize))) return 0;
  void* scratch = malloc(scratchSize);
  if (destSize > kMaxOutput) {
    uint8_t small[16];
    EFI_STATUS s = ExpandCompressed(data, (UINT32)size, small, sizeof small, scratch, scratchSize);
    if (destSize != sizeof small && s == EFI_SUCCESS) abort();  // a size mismatch must be refused
    free(scratch);
    return 0;
  }
  uint8_t* dest = static_cast<uint8_t*>(malloc(destSize ? destSize : 1));
  EFI_STATUS s = ExpandCompressed(data, (UINT32)size, dest, destSize, scratch, scratchSize);
  if (s != EFI_SUCCESS && s != EFI_INVALID_PARAMETER) abort();
  if (s == EFI_SUCCESS && destSize != 0) {
    // The result may not depend on what the work area held before.
    uint8_t* again = static_cast<uint8_t*>(malloc(destSize));
    memset(scratch, 0xA5, scratchSize);
    if (ExpandCompressed(data, (UINT32)size, again, destSize, scratch, scratchSize) != EFI_SUCCESS ||
        memcmp(dest, again, destSize) != 0) {
      abort();
    }
    free(again);
  }
  free(dest);
  free(scratch);
  return 0;
}
