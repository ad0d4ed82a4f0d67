// FFS file builder: 24-byte header (name, checksums, type, attributes, size, state) + data.
#pragma once

#include <optional>
#include <vector>

#include "pi/firmware_file.h"
#include "tools/fwimage/lib/bytes.h"
#include "tools/fwimage/lib/guid.h"

namespace fwimage {

constexpr size_t kFileHeaderSize = 24;
// Files above kMaxFileSize get the 32-bit-longer header of FFS3 (FFS_ATTRIB_LARGE_FILE, Size 0,
// a 64-bit ExtendedSize at offset 24): only FFS3 volumes may hold them.
constexpr size_t kMaxFileSize = 0xFFFFFF;
constexpr size_t kLargeFileHeaderSize = 32;

// File states as logical bits (what a reader sees after undoing the erase polarity). The
// builder stores them inverted in a volume of erase polarity 1 (Valid is then 0xF8).
namespace state {
constexpr uint8_t Valid = EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID | EFI_FILE_DATA_VALID;  // 0x07
constexpr uint8_t MarkedForUpdate = Valid | EFI_FILE_MARKED_FOR_UPDATE;                                // 0x0F
constexpr uint8_t Deleted = MarkedForUpdate | EFI_FILE_DELETED;                                        // 0x1F
// Readers step over only the 24 header bytes of a header-invalid file: give it no data.
constexpr uint8_t HeaderInvalid = Valid | EFI_FILE_HEADER_INVALID;                                     // 0x27
constexpr uint8_t HeaderValid = EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID;                  // 0x03
constexpr uint8_t Construction = EFI_FILE_HEADER_CONSTRUCTION;                                         // 0x01
}  // namespace state

struct FileSpec {
  EFI_GUID name{};
  uint8_t type = EFI_FV_FILETYPE_FREEFORM;
  uint8_t attributes = 0;        // header Attributes byte (FFS_ATTRIB_CHECKSUM is set by checksumData)
  Bytes data;                    // usually a section stream; raw bytes for RAW files
  uint8_t state = state::Valid;  // logical state bits
  bool checksumData = true;      // true: FFS_ATTRIB_CHECKSUM + 8-bit data checksum; false: 0xAA
  // Damage for tests:
  std::optional<uint8_t> storedState;     // exact State byte, polarity ignored
  bool corruptHeaderChecksum = false;     // header checksum off by one
  bool corruptDataChecksum = false;       // data checksum off by one (only with checksumData)
  std::optional<uint32_t> sizeField;      // exact 24-bit Size field, whatever the data length
};

// Data alignment a file's Attributes byte can state (FFS_ATTRIB_DATA_ALIGNMENT, and
// FFS_ATTRIB_DATA_ALIGNMENT_2 for 128 KiB and above): 1, 16, 128, 512, 1 KiB, 4 KiB, 32 KiB,
// 64 KiB, 128 KiB ... 16 MiB. The largest of them that divides `alignment` (a power of two).
size_t StatedAlignment(size_t alignment);
// The attribute bits that state it (0 for 1).
uint8_t AlignmentAttributes(size_t stated);
// The alignment a file's Attributes byte states.
size_t AlignmentOfAttributes(uint8_t attributes);

// One complete file (header + data, not padded). erasePolarity: the volume's bit 11.
Bytes BuildFile(const FileSpec& spec, bool erasePolarity = true);
// Shorthand for a valid file with checksummed data.
Bytes File(const EFI_GUID& name, uint8_t type, const Bytes& data, bool erasePolarity = true);

// The header checksum byte that makes the header's 8-bit sum (bytes 17 and 23 excluded) zero.
uint8_t HeaderChecksum(const Bytes& header24);

// The PEI a priori file: FREEFORM, named gPeiAprioriFileNameGuid, one RAW section listing
// the GUIDs of the PEIMs to run first, in order.
FileSpec AprioriFile(const std::vector<EFI_GUID>& order);

// A pad file (type 0xF0) of exactly `totalSize` bytes (>= 24), data filled with the erase byte.
Bytes PadFile(size_t totalSize, bool erasePolarity = true);

// File type names ("PEIM", "PEI_CORE", "RAW", "SECURITY_CORE", "FREEFORM", "FFS_PAD", ...).
std::optional<uint8_t> FileTypeFromName(const std::string& name);
std::string FileTypeName(uint8_t type);  // "PEIM", or "0x.." for unnamed types

}  // namespace fwimage
