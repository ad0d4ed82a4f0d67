// Firmware volume builder: "_FVH" header with checksum, block map, FFS2 file system,
// erase-polarity attribute, optional extended header with FvName, files at multiples of 8
// from the first file, pad files for aligned file data, a volume-top file, free space.
#pragma once

#include <optional>
#include <vector>

#include "pi/firmware_volume.h"
#include "tools/fwimage/lib/ffs.h"

namespace fwimage {

constexpr size_t kVolumeHeaderSize = 0x48;  // 0x38 + one block-map entry + the terminator

// Extended-header entry types (EFI_FV_EXT_TYPE_*).
constexpr uint16_t kExtTypeOem = 0x0001;
constexpr uint16_t kExtTypeGuid = 0x0002;
constexpr uint16_t kExtTypeUsedSize = 0x0003;

// One entry after the extended header: {ExtEntrySize u16, ExtEntryType u16} + data. A
// USED_SIZE entry's data is filled in by the builder (the bytes up to the end of the last
// file); its `data` is ignored.
struct ExtEntry {
  uint16_t type = kExtTypeGuid;
  Bytes data;
};

struct VolumeFile {
  FileSpec file;
  // The byte at file offset alignOffset is placed at a volume offset that is a multiple of
  // align (a power of two; a pad file goes in front when needed). 1: no constraint beyond
  // files following each other at multiples of 8. For a PE32 section that is the file's
  // first section, the image starts at file offset 28.
  size_t align = 1;
  size_t alignOffset = 0;
  // Volume-top file: placed last so that it ends exactly at the end of the volume (a reset
  // vector in its last bytes). Its size must be a multiple of 8. At most one per volume.
  bool top = false;
};

struct VolumeSpec {
  std::vector<VolumeFile> files;
  bool erasePolarity = true;
  uint64_t size = 0;            // FvLength; 0 = smallest multiple of blockSize that fits
  uint32_t blockSize = 0x1000;  // size must be a multiple of it
  // Block map {NumBlocks, Length} entries; empty: one entry of size / blockSize blocks. When
  // given, the blocks add up to FvLength (size 0 then takes that sum).
  std::vector<std::pair<uint32_t, uint32_t>> blockMap;
  EFI_GUID fileSystem = gEfiFirmwareFileSystem2Guid;
  std::optional<EFI_GUID> fvName;  // adds an extended header
  std::vector<ExtEntry> extEntries;  // after the extended header (needs fvName)
  // Attributes: these bits plus EFI_FVB2_ERASE_POLARITY when erasePolarity, plus the
  // alignment field (log2(alignment) << 16).
  uint32_t attributes = EFI_FVB2_READ_DISABLED_CAP | EFI_FVB2_READ_ENABLED_CAP | EFI_FVB2_READ_STATUS |
                        EFI_FVB2_WRITE_DISABLED_CAP | EFI_FVB2_WRITE_ENABLED_CAP | EFI_FVB2_WRITE_STATUS |
                        EFI_FVB2_LOCK_CAP | EFI_FVB2_LOCK_STATUS | EFI_FVB2_STICKY_WRITE |
                        EFI_FVB2_MEMORY_MAPPED | EFI_FVB2_READ_LOCK_CAP | EFI_FVB2_READ_LOCK_STATUS |
                        EFI_FVB2_WRITE_LOCK_CAP | EFI_FVB2_WRITE_LOCK_STATUS;
  uint32_t alignment = 16;  // power of two, 1 .. 2^31
  // Extended header placement: by default right after the header at the offset that makes
  // the first file 8-aligned; extHeaderExtra bytes (erase-filled) are counted in
  // ExtHeaderSize. Tests set an explicit offset or extra bytes to get unaligned first files.
  std::optional<uint16_t> extHeaderOffset;
  uint32_t extHeaderExtra = 0;
  bool corruptChecksum = false;  // tests: header checksum off by one
};

struct BuiltVolume {
  Bytes bytes;
  std::vector<size_t> fileOffsets;  // volume offset of each VolumeSpec file, in that order
};

// A FIRMWARE_VOLUME_IMAGE file holding `volume` in place, on the alignment its header
// states: a pad section moves the volume's section, the file's placement and its
// data-alignment attribute do the rest.
VolumeFile VolumeImageFile(const EFI_GUID& name, const Bytes& volume);

// Throws Error when the files do not fit, an alignment cannot be met, or the VolumeSpec is bad.
BuiltVolume BuildVolume(const VolumeSpec& spec);
inline Bytes Volume(const VolumeSpec& spec) { return BuildVolume(spec).bytes; }

// Offset of the first file under a VolumeSpec's header layout (without building).
size_t FirstFileOffset(const VolumeSpec& spec);
// FvLength the block map gives (0 when there is no explicit map).
uint64_t BlockMapLength(const VolumeSpec& spec);
uint16_t VolumeHeaderChecksum(const Bytes& header, size_t headerLength);

}  // namespace fwimage
