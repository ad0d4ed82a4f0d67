// libFuzzer harness: fwimage inspect's parser on arbitrary bytes. Parsing and printing the
// tree must end without a crash, an access outside the buffer or an exception, whatever
// the bytes; damage is reported as problems in the tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tools/fwimage/lib/inspect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fwimage::Bytes image(data, data + size);
  fwimage::ImageTree tree = fwimage::ParseImage(image);
  std::string text = fwimage::FormatTree(tree);
  if (!tree.volumes.empty() && text.empty()) abort();
  return 0;
}
