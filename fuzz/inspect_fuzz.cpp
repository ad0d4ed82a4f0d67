// libFuzzer harness: fwimage inspect's parser on arbitrary bytes. Parsing and printing the
// tree must end without a crash, an access outside the buffer or an exception, whatever
// the bytes; damage is reported as problems in the tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tools/fwimage/lib/inspect.h"

namespace {

// A few hundred bytes of type-1 stream may expand to hundreds of MiB, and a stream expanded
// may hold more such streams: correct to decode, but seconds per input under the checkers.
// Inspect's own budget bounds every expansion, nested ones included.
const fwimage::InspectOptions kOptions{1u << 20};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fwimage::Bytes image(data, data + size);
  fwimage::ImageTree tree = fwimage::ParseImage(image, kOptions);
  std::string text = fwimage::FormatTree(tree);
  if (!tree.volumes.empty() && text.empty()) abort();
  return 0;
}
