// PE32 / PE32+ / TE images: header summary, PE-to-TE conversion, build-time rebasing.
#pragma once

#include <optional>
#include <string>

#include "pi/pe.h"
#include "tools/fwimage/lib/bytes.h"

namespace fwimage {

// The largest image te, rebase and the load check take: the largest flash the tool builds
// (16 MiB) holds no larger image, and a crafted header naming a far-off section must not
// make the tool lay out hundreds of megabytes.
constexpr uint64_t kMaxImageSize = 16u << 20;

struct ImageInfo {
  bool te = false;
  bool pe32Plus = false;
  uint16_t machine = 0;
  uint16_t subsystem = 0;
  uint64_t imageBase = 0;     // PE ImageBase; for TE the TE header's ImageBase field
  uint64_t headerAddress = 0; // where the first byte of this file is linked to sit
  uint32_t entryRva = 0;      // AddressOfEntryPoint
  uint64_t entryAddress = 0;  // linked entry address
  uint32_t sizeOfImage = 0;   // PE only
  uint32_t sectionAlignment = 0;  // PE only
  uint16_t strippedSize = 0;  // TE only
  uint16_t sections = 0;
  bool relocsStripped = false;
};

// Reads the headers of a PE (with or without DOS stub) or TE image. nullopt with a reason in
// *why when the bytes are not a well-formed image; never reads past the buffer.
std::optional<ImageInfo> ReadImageInfo(const Bytes& image, std::string* why = nullptr);

// PE32/PE32+ to TE: a 40-byte TE header replaces everything up to the section table. Section
// data is laid out at file offsets equal to its RVAs when it is not already, and the section
// holding the relocations is cut to where a TE image ends. The result is loaded with the
// firmware's loader and compared with the PE. Throws Error, with the reason, when the image
// cannot be expressed as a TE image that loads and runs.
Bytes ConvertToTe(const Bytes& pe);
// The TE form as it falls out of the PE, not laid out again and not checked: for fixtures of
// images that a loader must refuse.
Bytes ConvertToTeUnchecked(const Bytes& pe);

// Rebases an execute-in-place image so that it runs from `address`, the address of its
// first byte in flash (PE: the image start; TE: the TE header). Applies base relocations of
// types ABSOLUTE (0), HIGH (1), LOW (2), HIGHLOW (3) and DIR64 (10) and rewrites ImageBase.
// Throws Error for any other relocation type, a relocation outside the image, an image with
// stripped relocations that is not already linked there, or a section whose RVA differs from
// its file offset (such an image cannot run in place).
Bytes RebaseImage(const Bytes& image, uint64_t address);

std::string MachineName(uint16_t machine);  // "IA32", "X64", "EBC", or hex

}  // namespace fwimage
