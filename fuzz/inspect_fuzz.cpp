// libFuzzer harness: fwimage inspect's parser on arbitrary bytes. Parsing and printing the
// tree must end without a crash, an access outside the buffer or an exception, whatever
// the bytes; damage is reported as problems in the tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pi/section.h"
#include "tools/fwimage/lib/inspect.h"

namespace {

// A few hundred bytes of type-1 stream may expand to hundreds of MiB, all of which inspect
// decodes within its budget: correct, but seconds per input under the checkers. Inputs in
// which anything that may be such a section (either header form) declares more than this
// in total are passed over.
constexpr uint64_t kMaxDeclaredExpansion = 4u << 20;

uint64_t DeclaredExpansion(const uint8_t* data, size_t size) {
  uint64_t total = 0;
  for (size_t at = 0; at + 4 <= size; at++) {
    if (data[at + 3] != EFI_SECTION_COMPRESSION) continue;
    for (size_t type : {at + 8, at + 12}) {  // CompressionType after a 4- or 8-byte header
      size_t original = type + 1 + 4;          // the stream's original size follows its coded size
      if (original + 4 > size || data[type] != EFI_STANDARD_COMPRESSION) continue;
      total += (uint64_t)data[original] | (uint64_t)data[original + 1] << 8 | (uint64_t)data[original + 2] << 16 |
               (uint64_t)data[original + 3] << 24;
    }
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (DeclaredExpansion(data, size) > kMaxDeclaredExpansion) return 0;
  fwimage::Bytes image(data, data + size);
  fwimage::ImageTree tree = fwimage::ParseImage(image);
  std::string text = fwimage::FormatTree(tree);
  if (!tree.volumes.empty() && text.empty()) abort();
  return 0;
}
