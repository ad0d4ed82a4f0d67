// One layout file made ready for its volume: its content, and the alignment it needs with
// the pad sections and file attributes that give it.
#pragma once

#include "tools/fwimage/lib/layout_spec.h"
#include "tools/fwimage/lib/volume.h"

namespace fwimage::layout_prepare {

struct PreparedFile {
  const LayoutFile* source = nullptr;  // null for the a priori and flash layout files
  VolumeFile file;
  Bytes image;  // an image that runs in place, unrebased, for the second pass
  size_t imagePad = 0, volumePad = 0;
  const Bytes* volume = nullptr;
  bool ffs3 = false;  // content above 16 MiB: a large file or extended section headers

  size_t ImageOffset() const { return kFileHeaderSize + imagePad + 4; }
};

// The alignment a volume's header states (EFI_FVB2_ALIGNMENT).
uint32_t VolumeAlignment(const Bytes& volume);

// Throws Error("layout: <file>: ...") when the file cannot be built or aligned.
PreparedFile Prepare(const LayoutVolume& v, const LayoutFile& f, const Bytes* volume, const GuidNames& names);
// Builds the content again around the image rebased so that its first byte runs at `address`.
void Rebase(PreparedFile& p, uint64_t address, const GuidNames& names);

}  // namespace fwimage::layout_prepare
