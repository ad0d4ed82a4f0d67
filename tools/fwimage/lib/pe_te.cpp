// PE32/PE32+ to TE: the TE header takes the place of every header before the section table.
#include "tools/fwimage/lib/pe_headers.h"
#include "tools/fwimage/lib/pe_image.h"

namespace fwimage {

using pe::Headers;

Bytes ConvertToTe(const Bytes& image) {
  Headers h = pe::Parse(image);
  if (h.te) throw Error("te: the image is already TE");
  if (h.sectionTable > 0xFFFF) throw Error("te: headers of " + std::to_string(h.sectionTable) + " bytes do not fit TE's StrippedSize");
  if (h.sectionTable < 40) throw Error("te: headers shorter than the TE header");
  if (h.sections.size() > 0xFF) throw Error("te: more than 255 sections");
  if (h.subsystem > 0xFF) throw Error("te: subsystem " + std::to_string(h.subsystem) + " does not fit TE's byte");
  for (const auto& s : h.sections)
    if (s.sizeOfRawData && s.pointerToRawData < h.sectionTable)
      throw Error("te: section '" + s.name + "' has data inside the headers");
  Bytes te(40, 0);
  PutU16(te, 0, EFI_TE_IMAGE_HEADER_SIGNATURE);
  PutU16(te, 2, h.machine);
  te[4] = (uint8_t)h.sections.size();
  te[5] = (uint8_t)h.subsystem;
  PutU16(te, 6, (uint16_t)h.sectionTable);
  PutU32(te, 8, h.entry);
  PutU32(te, 12, h.baseOfCode);
  PutU64(te, 16, h.imageBase);
  PutU32(te, 24, h.relocRva);
  PutU32(te, 28, h.relocSize);
  PutU32(te, 32, h.debugRva);
  PutU32(te, 36, h.debugSize);
  te.insert(te.end(), image.begin() + (std::ptrdiff_t)h.sectionTable, image.end());
  return te;
}

}  // namespace fwimage
