/*
 * Turns a description of a firmware file into its bytes: a 24- or 32-byte header, then the data.
 * The shorthand builders fill in a FileSpec and BuildFile lays it out, except that the a priori
 * list is handed back as a spec for the caller to build. Erase polarity changes how the state byte
 * is stored and what fills a pad file. The alignment functions share one code table, read in both
 * directions, and a power of two has to be rounded to a value in that table before it can be
 * encoded.
 */
#include "tools/fwimage/lib/ffs.h"

#include "tools/fwimage/lib/section.h"

namespace fwimage {

// Bytes 16, 17 and 23 stay out of the sum, so the data checksum and the state can be written
// afterwards. Byte 19 must already be set, because it selects how many header bytes are summed.
uint8_t HeaderChecksum(const Bytes& h) {
  uint8_t sum = 0;
  size_t length = h.at(19) & FFS_ATTRIB_LARGE_FILE ? kLargeFileHeaderSize : kFileHeaderSize;
  for (size_t i = 0; i < length; i++)
    if (i != 16 && i != 17 && i != 23) sum = (uint8_t)(sum + h.at(i));
  return (uint8_t)(0x100 - sum);
}

Bytes BuildFile(const FileSpec& spec, bool erasePolarity) {
  // 0xFFFFE7 data bytes make a file of 0xFFFFFF and keep the short header; one byte more gives the
  // 32-byte header and a total of 0x1000008. An explicit sizeField keeps the short header whatever
  // the data length.
  bool large = !spec.sizeField && kFileHeaderSize + spec.data.size() > kMaxFileSize;
  size_t total = (large ? kLargeFileHeaderSize : kFileHeaderSize) + spec.data.size();
  Bytes f = GuidBytes(spec.name);
  f.resize(large ? kLargeFileHeaderSize : kFileHeaderSize, 0);
  f[18] = spec.type;
  f[19] = (uint8_t)(spec.attributes | (spec.checksumData ? FFS_ATTRIB_CHECKSUM : 0) | (large ? FFS_ATTRIB_LARGE_FILE : 0));
  if (large) PutU64(f, 24, total);
  else PutU24(f, 20, spec.sizeField ? *spec.sizeField : (uint32_t)total);
  // Size and attributes must be in place by now, since both are summed.
  f[16] = (uint8_t)(HeaderChecksum(f) + (spec.corruptHeaderChecksum ? 1 : 0));
  if (spec.checksumData) {
    uint8_t sum = Sum8(spec.data, 0, spec.data.size());
    // A data sum of 0x30 stores 0xD0; a sum of 0 gives 0x100, which the cast cuts to 0.
    f[17] = (uint8_t)(0x100 - sum + (spec.corruptDataChecksum ? 1 : 0));
  } else {
    f[17] = FFS_FIXED_CHECKSUM;
  }
  f[23] = spec.storedState ? *spec.storedState : (uint8_t)(erasePolarity ? ~spec.state : spec.state);
  Append(f, spec.data);
  return f;
}

Bytes File(const EFI_GUID& name, uint8_t type, const Bytes& data, bool erasePolarity) {
  FileSpec s;
  s.name = name;
  s.type = type;
  s.data = data;
  return BuildFile(s, erasePolarity);
}

FileSpec AprioriFile(const std::vector<EFI_GUID>& order) {
  Bytes list;
  for (const auto& g : order) Append(list, GuidBytes(g));
  FileSpec s;
  s.name = gPeiAprioriFileNameGuid;
  s.type = EFI_FV_FILETYPE_FREEFORM;
  s.data = RawSection(list);
  return s;
}

Bytes PadFile(size_t totalSize, bool erasePolarity) {
  if (totalSize < kFileHeaderSize) throw Error("pad file below 24 bytes");
  FileSpec s;
  s.name = GuidOf("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF");
  s.type = EFI_FV_FILETYPE_FFS_PAD;
  s.checksumData = false;
  // A total of 24 leaves no data, just the header.
  s.data.assign(totalSize - kFileHeaderSize, erasePolarity ? 0xFF : 0x00);
  return BuildFile(s, erasePolarity);
}

size_t StatedAlignment(size_t alignment) {
  // Largest first, so the first divisor found is the answer: 8 KiB gives 4 KiB, and 8 gives 1.
  static const size_t kStated[] = {16u << 20, 8u << 20, 4u << 20, 2u << 20, 1u << 20, 512u << 10, 256u << 10,
                                   128u << 10, 64u << 10, 32u << 10, 4u << 10, 1u << 10, 512, 128, 16};
  for (size_t a : kStated)
    if (alignment % a == 0) return a;
  return 1;
}

// Values 0..7 of the three-bit field, and again with FFS_ATTRIB_DATA_ALIGNMENT_2 set.
static const size_t kAlignmentCodes[2][8] = {{1, 16, 128, 512, 1u << 10, 4u << 10, 32u << 10, 64u << 10},
                                             {128u << 10, 256u << 10, 512u << 10, 1u << 20, 2u << 20, 4u << 20,
                                              8u << 20, 16u << 20}};

// 64 KiB is code 7 of the first row and gives 0x38; 128 KiB is code 0 of the second row and gives
// the flag alone. A value outside the table, such as 2 KiB, throws.
uint8_t AlignmentAttributes(size_t stated) {
  for (uint8_t two = 0; two < 2; two++)
    for (uint8_t code = 0; code < 8; code++)
      if (kAlignmentCodes[two][code] == stated) return (uint8_t)(code << 3 | (two ? FFS_ATTRIB_DATA_ALIGNMENT_2 : 0));
  throw Error("alignment " + std::to_string(stated) + " cannot be stated in a file's attributes");
}

size_t AlignmentOfAttributes(uint8_t attributes) {
  return kAlignmentCodes[attributes & FFS_ATTRIB_DATA_ALIGNMENT_2 ? 1 : 0][(attributes & FFS_ATTRIB_DATA_ALIGNMENT) >> 3];
}

static const struct {
  const char* name;
  uint8_t type;
} kFileTypes[] = {
    {"ALL", 0x00},         {"RAW", 0x01},         {"FREEFORM", 0x02},
    {"SECURITY_CORE", 0x03}, {"PEI_CORE", 0x04},  {"DXE_CORE", 0x05},
    {"PEIM", 0x06},        {"DRIVER", 0x07},      {"COMBINED_PEIM_DRIVER", 0x08},
    {"APPLICATION", 0x09}, {"MM", 0x0A},          {"FIRMWARE_VOLUME_IMAGE", 0x0B},
    {"COMBINED_MM_DXE", 0x0C}, {"MM_CORE", 0x0D}, {"MM_STANDALONE", 0x0E},
    {"MM_CORE_STANDALONE", 0x0F}, {"FFS_PAD", 0xF0},
};

std::optional<uint8_t> FileTypeFromName(const std::string& name) {
  for (const auto& t : kFileTypes)
    if (name == t.name) return t.type;
  return std::nullopt;
}

// Type 0 comes back as a number although FileTypeFromName accepts "ALL" for it.
std::string FileTypeName(uint8_t type) {
  for (const auto& t : kFileTypes)
    if (t.type == type && type != 0) return t.name;
  return Hex(type, 2);
}

}  // namespace fwimage
