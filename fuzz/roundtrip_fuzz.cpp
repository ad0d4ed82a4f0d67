// libFuzzer harness: arbitrary bytes through the encoder in both position-count forms and
// back through the decoder, which must return them unchanged on its first attempt for the
// 5-bit form and its second for the 4-bit one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/decompress.h"
#include "tools/fwimage/lib/compress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fwimage::Bytes input(data, data + size);
  std::vector<uint32_t> scratch(DECOMPRESS_SCRATCH_SIZE / 4);
  for (auto form : {fwimage::PositionBits::Five, fwimage::PositionBits::Four}) {
    fwimage::Bytes stream = fwimage::Compress(input, form);
    fwimage::Bytes out(size);
    EFI_STATUS s = ExpandCompressed(stream.data(), (UINT32)stream.size(), out.data(), (UINT32)size, scratch.data(),
                                    DECOMPRESS_SCRATCH_SIZE);
    if (s != EFI_SUCCESS || out != input) abort();
    auto* sc = reinterpret_cast<DecompressScratch*>(scratch.data());
    if (size != 0 && sc->PositionCountBits != (UINT8)form) abort();
  }
  return 0;
}
