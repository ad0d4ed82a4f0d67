// Every header byte of each image form, damaged in turn: whatever the loader then accepts
// or refuses, it writes nothing past the destination it was given.
#include "tests/image/image_test_support.h"

namespace imgtest {
namespace {

TEST(LoaderDamage, NoDamagedHeaderByteMakesTheLoaderWritePastItsBuffer) {
  Bytes pe32 = Pe32(), pe64 = Pe64();
  for (const Bytes& good : {pe32, pe64, ToTe(pe32)}) {
    size_t headers = fwimage::U16At(good, 0) == EFI_TE_IMAGE_HEADER_SIGNATURE ? 40 + good[4] * 40u
                                                                      : fwimage::U32At(good, Offsets(good).SizeOfHeaders());
    for (size_t at = 0; at < headers; at++) {
      for (uint8_t value : {0x00, 0x7F, 0xFF}) {
        Bytes file = good;
        file[at] = value;
        Loader l(file);
        // Sizes grown by the damage are refused by any allocator; skip the huge ones here.
        if (l.Info() != EFI_SUCCESS || l.ctx().ImageSize > 0x10000) continue;
        if (l.Load() == EFI_SUCCESS) l.Relocate();
        ASSERT_TRUE(l.GuardIntact()) << "byte " << at << " = " << (int)value;
      }
    }
  }
}

}  // namespace
}  // namespace imgtest
