// The layout description once read from TOML: plain records, checked for form but not yet
// for geometry (layout.cpp places and builds).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/fwimage/lib/guid.h"
#include "tools/fwimage/lib/layout.h"

namespace fwimage {

struct LayoutFile {
  std::string where;  // "volume 'FVMAIN' file 3", for messages
  EFI_GUID name{};
  std::string label;
  uint8_t type = 0;
  std::string pe, raw;  // resolved paths, empty when absent
  bool te = false, xip = false, compress = false, top = false, checksum = true, fixed = false;
  uint8_t compression = 1;
  uint8_t positionBits = 4;  // type-1 streams: the published 4-bit form, or the 5-bit variant
  std::optional<size_t> align;
  std::optional<std::string> peiDepex, dxeDepex, ui, fv, version;
  uint16_t build = 0;
  // A GUID-defined section around the image/raw/fv sections: "crc32" or a definition GUID.
  std::optional<std::string> guided;
  std::optional<uint16_t> guidedAttributes;
  // Signing (layout_signing.cpp): the key for a signed file or for the signed volume image
  // it embeds, and the keys whose hashes a trusted-keys file holds.
  std::string signKey, signVolumeKey;
  bool sign = false;
  std::vector<std::string> trustedKeys;
};

struct LayoutExtEntry {
  uint16_t type = 0;
  std::optional<EFI_GUID> guid;  // GUID entries: the FormatType
  std::string data;              // resolved path, empty when absent
};

struct LayoutVolume {
  std::string name;
  std::optional<uint64_t> offset;
  uint64_t size = 0;
  uint32_t blockSize = 0x1000;
  std::vector<std::pair<uint32_t, uint32_t>> blocks;  // explicit block map
  std::vector<LayoutExtEntry> extEntries;
  bool ffs3 = false;  // file_system = "FFS3"
  std::optional<uint32_t> alignment;
  std::optional<uint32_t> attributes;
  std::optional<EFI_GUID> fvName;
  std::optional<bool> erasePolarity;
  bool boot = false, embedded = false, listed = true;
  bool sign = false;  // wherever it is embedded, its image section lies in a signed section
  uint32_t flags = 0;
  std::vector<std::string> apriori;
  std::vector<LayoutFile> files;
};

struct LayoutRegion {
  std::string name;
  uint64_t offset = 0, size = 0;
  std::string file;
  uint8_t fill = 0xFF;
  Bytes content;  // built content (the NVRAM store), placed like a file's
  uint32_t nvramBlocks = 0, nvramBlockSize = 0;  // the NVRAM store's geometry (0: another region)
};

struct LayoutSpec {
  uint64_t flashSize = 0, flashBase = 0;
  bool erasePolarity = true;
  uint8_t fill = 0xFF;
  GuidNames names;
  std::vector<LayoutRegion> regions;
  std::vector<LayoutVolume> volumes;
  std::string signingKey;  // [signing] key: the private key (PEM) signed sections are made with
};

// Throws Error("layout: <where>: <what>").
LayoutSpec ParseLayout(const std::string& toml, const LayoutOptions& options);

}  // namespace fwimage
