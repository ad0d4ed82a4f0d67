// libFuzzer harness, built native: the decoding loop of 64-bit builds (fwimage's), which
// the 32-bit harnesses never reach. The bytes are decoded as a stream from a source, a
// destination and a work area that are heap blocks of exactly their sizes, so that any
// access outside them trips the address checker; a decoded stream must not depend on what
// the work area held. Then they go through the encoder in both forms and must come back
// unchanged. A second build runs the loop without the BMI2 shifts, and a third, 32-bit,
// the held loop of 32-bit host builds (DECOMPRESS_HELD_LOOP), which the other 32-bit
// harnesses never reach either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/decompress.h"
#include "tools/fwimage/lib/compress.h"

namespace {

constexpr uint32_t kMaxOutput = 1u << 16;
// The work area is exactly as large as the decoder says it needs (a 64-bit build's holds
// wider pointers than the firmware's DECOMPRESS_SCRATCH_SIZE), and one byte less is refused.
EFI_STATUS Expand(const uint8_t* data, size_t size, uint8_t* out, uint32_t outSize, uint8_t fill) {
  uint8_t* src = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (size != 0) memcpy(src, data, size);
  UINT32 ignored = 0, need = 0;
  GetCompressedInfo(src, (UINT32)size, &ignored, &need);
  void* scratch = malloc(need);
  memset(scratch, fill, need);
  if (size >= 8 && ExpandCompressed(src, (UINT32)size, out, outSize, scratch, need - 1) != EFI_INVALID_PARAMETER) abort();
  EFI_STATUS s = ExpandCompressed(src, (UINT32)size, out, outSize, scratch, need);
  free(scratch);
  free(src);
  return s;
}

void DecodeStream(const uint8_t* data, size_t size) {
  UINT32 outSize = 0, scratchSize = 0;
  if (EfiError(GetCompressedInfo(data, (UINT32)size, &outSize, &scratchSize)) || outSize > kMaxOutput) return;
  uint8_t* out = static_cast<uint8_t*>(malloc(outSize ? outSize : 1));
  EFI_STATUS s = Expand(data, size, out, outSize, 0);
  if (s != EFI_SUCCESS && s != EFI_INVALID_PARAMETER) abort();
  if (s == EFI_SUCCESS && outSize != 0) {
    uint8_t* again = static_cast<uint8_t*>(malloc(outSize));
    if (Expand(data, size, again, outSize, 0xA5) != EFI_SUCCESS || memcmp(out, again, outSize) != 0) abort();
    free(again);
  }
  free(out);
}

void RoundTrip(const uint8_t* data, size_t size) {
  fwimage::Bytes input(data, data + size);
  for (auto form : {fwimage::PositionBits::Five, fwimage::PositionBits::Four}) {
    fwimage::Bytes stream = fwimage::Compress(input, form);
    uint8_t* out = static_cast<uint8_t*>(malloc(size ? size : 1));
    if (Expand(stream.data(), stream.size(), out, (uint32_t)size, 0) != EFI_SUCCESS) abort();
    if (size != 0 && memcmp(out, data, size) != 0) abort();
    free(out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodeStream(data, size);
  RoundTrip(data, size);
  return 0;
}
