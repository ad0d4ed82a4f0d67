// Type-1 compression sections for inspect: expanded with the firmware's own decoder, so that
// inspect shows what the boot will see, within a byte budget, then parsed as a stream of
// their own.
#include "image/decompress.h"
#include "tools/fwimage/lib/inspect_walk.h"

namespace fwimage {

using inspect_walk::Walk;

namespace {

// Like the Decompress PPI, trusts the size in the stream's own header; false with a reason
// when the stream cannot be expanded.
bool Expand(const Bytes& coded, const Walk& w, Bytes* out, std::string* why) {
  UINT32 size = 0, scratchSize = 0;
  if (GetCompressedInfo(coded.data(), (UINT32)coded.size(), &size, &scratchSize) != EFI_SUCCESS) {
    *why = "compressed stream shorter than its 8-byte size header";
    return false;
  }
  if (size > *w.expandBudget) {
    *why = "expanding " + std::to_string(size) + " bytes would pass inspect's limit on expanded bytes (" +
           std::to_string(*w.expandBudget) + " left)";
    return false;
  }
  // The size the decoder asks for is its own record's, larger natively than on the firmware.
  std::vector<uint32_t> scratch((scratchSize + 3) / 4);  // the decoder wants it 4-byte aligned
  out->assign(size, 0);
  if (ExpandCompressed(coded.data(), (UINT32)coded.size(), out->data(), size, scratch.data(),
                       (UINT32)(scratch.size() * 4)) != EFI_SUCCESS) {
    *why = "compressed stream does not decode";
    return false;
  }
  *w.expandBudget -= size;
  return true;
}

}  // namespace

void inspect_walk::OpenStandardCompression(size_t at, ParsedSection& s, const Walk& w) {
  Bytes coded(s.body.begin() + 5, s.body.end());
  Bytes expanded;
  std::string why;
  if (!Expand(coded, w, &expanded, &why)) {
    s.note = why + "; not opened";
    return w.Report(at, why);
  }
  if (expanded.size() != s.uncompressedLength)
    w.Report(at, "the stream expands to " + std::to_string(expanded.size()) + " bytes, the section header says " +
                     std::to_string(s.uncompressedLength));
  std::vector<Problem> inner;
  Walk in = w.Deeper();
  in.problems = &inner;
  in.decoded = true;
  s.children = ParseStream(expanded, 0, expanded.size(), in);
  for (const Problem& p : inner) w.Report(at, "in the expanded data at +" + Hex(p.offset) + ": " + p.message);
}

}  // namespace fwimage
