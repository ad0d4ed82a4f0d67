// `fwimage inspect` of a PE32, PE32+ or TE image on its own (the output of `fwimage te`, or a
// build's .efi): headers, sections, relocation blocks, entry point and debug name.
#pragma once

#include <string>

#include "tools/fwimage/lib/bytes.h"

namespace fwimage {

// Throws Error with the reason when the bytes are not an image; damage found while reading
// its directories is listed under "problems:", whose presence `inspect` turns into exit 3.
std::string FormatImage(const Bytes& image);

}  // namespace fwimage
