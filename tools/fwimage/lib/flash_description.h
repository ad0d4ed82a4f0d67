// The builder's description of a flash, carried in the image so that inspect and map can name
// what the layout named: a second section of the flash layout file (after the table, which
// the firmware reads up to its terminating entry and no further), a FREEFORM_SUBTYPE_GUID
// section of kFlashDescriptionGuid holding lines of ASCII text:
//   volume 0x00600000 0x00100000 FVMAIN                (flash offset, FvLength, name)
//   embedded 9C4E1A7B-2D53-4B68-A0F9-6E3B15D8C274 FVDXE (FvName GUID, name)
//   nvram 0x00580000 6 0x10000 nvram                   (offset, block count, block size, name)
//   region 0x00000000 0x00010000 descriptor            (offset, size, name)
//   file 1BA0062E-C779-4582-8566-336AE8F78F09 Sec      (file GUID, the layout's label)
// Names are the layout's, with anything outside printable ASCII shown as '?'.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/fwimage/lib/guid.h"

namespace fwimage {

inline constexpr EFI_GUID kFlashDescriptionGuid = {0x0A0FA2AE, 0xFA27, 0x48BE, {0xBD, 0xFD, 0x3D, 0x3F, 0x7C, 0xFF, 0x98, 0x94}};

struct DescribedVolume {
  uint64_t offset = 0, size = 0;
  std::string name;
};

struct DescribedEmbedded {
  EFI_GUID fvName{};
  std::string name;
};

struct DescribedNvram {
  uint64_t offset = 0;
  uint32_t blocks = 0, blockSize = 0;
  std::string name;
};

struct DescribedRegion {
  uint64_t offset = 0, size = 0;
  std::string name;
};

struct DescribedFile {
  EFI_GUID name{};
  std::string label;
};

struct FlashDescription {
  std::vector<DescribedVolume> volumes;
  std::vector<DescribedEmbedded> embedded;
  std::vector<DescribedNvram> nvram;
  std::vector<DescribedRegion> regions;
  std::vector<DescribedFile> files;
};

// The section's text (without its header and GUID).
std::string FormatFlashDescription(const FlashDescription& d);
// Reads the text back; lines it does not know are skipped, so that later builders may add
// kinds. Never reads past `text`.
FlashDescription ParseFlashDescription(const std::string& text);

// The label the layout gave the file `name`, or "".
std::string DescribedFileLabel(const FlashDescription& d, const EFI_GUID& name);

// The name the description gives the volume at `offset`, or the embedded volume `fvName`.
std::optional<std::string> DescribedVolumeName(const FlashDescription& d, size_t offset, const std::optional<EFI_GUID>& fvName);

}  // namespace fwimage
