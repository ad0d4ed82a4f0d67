// Parsing firmware images back into a tree, for `fwimage inspect` and round-trip tests.
// Every read is bounded by the buffer; damage is recorded with its offset, never fatal.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/fwimage/lib/bytes.h"
#include "tools/fwimage/lib/guid.h"
#include "tools/fwimage/lib/pe_image.h"

namespace fwimage {

struct Problem {
  size_t offset;  // offset in the inspected buffer
  std::string message;
};

struct ParsedVolume;

// Offsets are in the inspected buffer, except for what lies inside an expanded type-1
// compression section (decoded set): there they count from the start of the expanded stream.
struct ParsedSection {
  size_t offset = 0;  // of the section header
  bool decoded = false;
  uint8_t type = 0;
  uint32_t size = 0;        // Size field, or ExtendedSize in the 8-byte header form
  uint8_t headerSize = 4;   // 8: extended header (Size 0xFFFFFF)
  Bytes body;               // the bytes after the header (bounded by the stream)
  std::optional<EFI_GUID> guid;  // freeform sub-type or GUID-defined definition GUID
  uint8_t compressionType = 0;
  uint32_t uncompressedLength = 0;
  std::string note;         // depex text, UI name, image summary, why it was not opened
  std::optional<ImageInfo> image;  // PE32 / TE sections
  std::vector<ParsedSection> children;  // opened encapsulations
  std::vector<ParsedVolume> volumes;    // firmware-volume image sections
};

struct ParsedFile {
  size_t offset = 0;
  bool decoded = false;
  EFI_GUID name{};
  uint8_t type = 0;
  uint8_t attributes = 0;
  uint32_t size = 0;
  uint8_t headerSize = 24;  // 32: large file (FFS3)
  size_t dataAlignment = 1;  // stated by the attributes
  uint8_t storedState = 0;
  uint8_t state = 0;       // after erase polarity
  std::string stateName;   // "valid", "deleted", "header-invalid", "marked-for-update", ...
  bool live = false;
  bool headerChecksumOk = false;
  bool dataChecksumOk = false;  // true also when the fixed value 0xAA is present unchecked
  std::vector<ParsedSection> sections;  // parsed for live files of section-bearing types
};

struct ParsedVolume {
  size_t offset = 0;
  bool decoded = false;
  uint64_t length = 0;
  uint32_t attributes = 0;
  bool erasePolarity = false;
  bool checksumOk = false;
  EFI_GUID fileSystem{};
  uint16_t headerLength = 0;
  uint16_t extHeaderOffset = 0;
  std::optional<EFI_GUID> fvName;
  std::vector<uint32_t> blockMap;  // pairs flattened: NumBlocks, Length, ...
  std::vector<std::pair<uint16_t, Bytes>> extEntries;  // type, data
  uint32_t alignment = 1;   // EFI_FVB2_ALIGNMENT
  bool ffs3 = false;
  size_t freeTail = 0;      // erased bytes after the last file
  size_t padBytes = 0;      // bytes of pad files
  std::vector<ParsedFile> files;
};

// Bytes of a flash that no volume covers.
struct UncoveredRegion {
  size_t offset = 0, size = 0;
  bool erased = false;  // every byte 0xFF (or every byte 0x00)
};

struct ImageTree {
  std::vector<ParsedVolume> volumes;
  std::vector<UncoveredRegion> uncovered;  // ParseImage only
  std::vector<Problem> problems;
};

struct InspectOptions {
  size_t expandBudget = 256u << 20;  // bytes all expansions of one inspect may allocate together
};

// Parses one volume whose header is at `offset`.
ImageTree ParseVolumeAt(const Bytes& image, size_t offset, const InspectOptions& options = {});
// Scans the whole buffer for "_FVH" signatures (at offset 40 of 8-aligned headers) and parses
// every volume found; the bytes of a parsed volume are not scanned again. The bytes between
// volumes are listed as uncovered regions.
ImageTree ParseImage(const Bytes& image, const InspectOptions& options = {});
// Parses a section stream (file data). Problems inside an expanded compression section are
// reported at that section's offset, with the offset inside the expanded data in the message.
std::vector<ParsedSection> ParseSections(const Bytes& buffer, size_t start, size_t length,
                                         std::vector<Problem>* problems, int depth = 0);

// The name in the file's user-interface section (searched through opened encapsulations
// too), or "" when it has none.
std::string FileUiName(const ParsedFile& f);

// The indented text tree `fwimage inspect` prints. With a base, every offset in the buffer
// is followed by its address (base + offset) in brackets.
// Labels (file GUID -> the layout's name for it) are shown beside the GUID of a file.
using FileLabels = std::map<std::string, std::string>;  // key: FormatGuid of the file name
std::string FormatTree(const ImageTree& tree, const GuidNames& names = {}, std::optional<uint64_t> base = std::nullopt,
                       const FileLabels& labels = {});

}  // namespace fwimage
