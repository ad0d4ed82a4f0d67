// The summary of an image's headers that inspect and the layout builder show and use.
#include "tools/fwimage/lib/pe_image.h"

#include "tools/fwimage/lib/pe_headers.h"

namespace fwimage {

std::string MachineName(uint16_t machine) {
  switch (machine) {
    case IMAGE_FILE_MACHINE_I386: return "IA32";
    case IMAGE_FILE_MACHINE_X64: return "X64";
    case IMAGE_FILE_MACHINE_EBC: return "EBC";
    case IMAGE_FILE_MACHINE_IA64: return "IA64";
    default: return Hex(machine, 4);
  }
}

// Only Error becomes nullopt; other exceptions pass through. On success *why is left as it was.
std::optional<ImageInfo> ReadImageInfo(const Bytes& image, std::string* why) {
  try {
    pe::Headers h = pe::Parse(image);
    ImageInfo i;
    i.te = h.te;
    i.pe32Plus = h.plus;
    i.machine = h.machine;
    i.subsystem = h.subsystem;
    i.imageBase = h.imageBase;
    // ImageBase still refers to the original PE's start, so the TE header sits stripped - 40 bytes
    // above it: base 0xFFF00000 with 0x200 stripped gives 0xFFF001D8.
    i.headerAddress = h.te ? h.imageBase + h.stripped - 40 : h.imageBase;
    i.entryRva = h.entry;
    i.entryAddress = h.imageBase + h.entry;
    i.sizeOfImage = h.sizeOfImage;
    i.sectionAlignment = h.sectionAlignment;
    i.strippedSize = h.stripped;
    i.sections = (uint16_t)h.sections.size();
    // A TE header has no Characteristics field, so the flag stays false for TE.
    i.relocsStripped = !h.te && (h.characteristics & EFI_IMAGE_FILE_RELOCS_STRIPPED);
    return i;
  } catch (const Error& e) {
    if (why) *why = e.what();
    return std::nullopt;
  }
}

}  // namespace fwimage
