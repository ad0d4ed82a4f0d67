// The section stream of one layout file, and where in it the byte lies that must be aligned:
// the image (PE: its start; TE: where its PE image base falls) or an embedded volume.
#pragma once

#include <optional>

#include "tools/fwimage/lib/layout_spec.h"

namespace fwimage::layout_content {

struct Inputs {
  const LayoutFile* file = nullptr;
  Bytes image;                 // PE32/TE image, possibly rebased; empty when none
  const Bytes* volume = nullptr;  // embedded volume for `fv`
  size_t imagePad = 0;         // bytes of pad section in front of the image (0 or >= 4)
  size_t volumePad = 0;        // bytes of pad section in front of the volume's section
  const GuidNames* names = nullptr;
  bool locateOnly = false;     // only find the volume: nothing is compressed
};

// Where a volume's first byte lands: at a file-data offset (in place), or at an offset of an
// expanded type-1 stream (the decoder's output, which starts on a page).
struct VolumeAt {
  bool expanded = false;
  size_t offset = 0;
};

struct Content {
  Bytes data;
  std::optional<VolumeAt> volumeAt;
  bool ffs3 = false;  // holds a section above 16 MiB (extended header)
};

// Section order: [image pad] image, raw, [volume pad] fv, version, depex, ui; when image,
// raw and fv are compressed and/or GUID-wrapped together, the depex sections come first. Throws Error (without "layout:") on bad input.
Content Build(const Inputs& in);

// File-data offset of the image's first byte: its section's header follows the pad.
inline size_t ImageDataOffset(size_t imagePad) { return imagePad + 4; }

}  // namespace fwimage::layout_content
