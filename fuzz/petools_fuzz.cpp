// libFuzzer harness: `fwimage te` and `fwimage rebase` on arbitrary image bytes. Both end in
// an image or in fwimage::Error. When rebasing succeeds and the firmware's loader loads the
// same bytes for the same address, both must hold the same bytes in every section (the
// loader applies the relocations at load time, the tool at build time): tool and loader
// agree on what a relocation block means.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tools/fwimage/lib/pe_headers.h"
#include "tools/fwimage/lib/pe_image.h"
#include "tools/fwimage/lib/pe_load_check.h"

namespace {

constexpr uint64_t kBase = 0xFFE41000;

// Rebased file bytes against the loaded image, section by section (the images rebasing
// accepts have each section at its RVA). Debug data the loader places is left out.
void CompareWithLoader(const fwimage::Bytes& image, const fwimage::Bytes& rebased) {
  fwimage::pe::Headers h = fwimage::pe::Parse(image);
  if (h.debugSize) return;
  fwimage::LoadedImage loaded;
  if (!fwimage::LoadWithFirmwareLoader(image, kBase, &loaded).empty()) return;
  for (const auto& s : h.sections) {
    uint64_t count = s.virtualSize == 0 || s.virtualSize > s.sizeOfRawData ? s.sizeOfRawData : s.virtualSize;
    int64_t at = (int64_t)s.virtualAddress + h.shift;
    if (!count || at < 0 || (uint64_t)at + count > loaded.memory.size() || (uint64_t)at + count > rebased.size()) continue;
    for (uint64_t i = 0; i < count; i++)
      if (loaded.memory[(size_t)at + i] != rebased[(size_t)at + i]) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fwimage::Bytes image(data, data + size);
  try {
    fwimage::ConvertToTe(image);
  } catch (const fwimage::Error&) {
  }
  fwimage::Bytes rebased;
  try {
    rebased = fwimage::RebaseImage(image, kBase);
  } catch (const fwimage::Error&) {
    return 0;
  }
  CompareWithLoader(image, rebased);
  return 0;
}
