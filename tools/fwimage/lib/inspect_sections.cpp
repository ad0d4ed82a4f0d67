// Section streams for inspect: each section's header, what its body means, and the
// encapsulations it can open (nesting bounded, damage reported where it lies).
#include "pi/cert_block.h"
#include "pi/flash_layout.h"
#include "pi/section.h"
#include "tools/fwimage/lib/depex.h"
#include "tools/fwimage/lib/inspect_walk.h"
#include "tools/fwimage/lib/section.h"

namespace fwimage {

using inspect_walk::Walk;

namespace {

// Steps through a section stream header by header and passes each section that lies whole in the
// stream to Interpret, which chooses a reader by type. Encapsulations lead back into ParseStream
// or the volume parser with a Walk one level deeper, so sections and volumes nest by recursion up
// to a fixed depth. Nested parsing of stored data uses positions in the same buffer, not the
// copied body, which keeps offsets comparable across levels. The Walk also carries the problem
// list and the expansion budget shared by the levels.
std::string Ucs2(const Bytes& body, size_t from) {
  std::string s;
  // An odd last byte is ignored.
  for (size_t i = from; i + 1 < body.size(); i += 2) {
    uint16_t c = (uint16_t)(body[i] | body[i + 1] << 8);
    if (!c) break;
    s += (c >= 0x20 && c < 0x7F) ? (char)c : '?';
  }
  return s;
}

std::string ImageNote(const ImageInfo& i) {
  return std::string(i.te ? "TE" : i.pe32Plus ? "PE32+" : "PE32") + " " + MachineName(i.machine) +
         " subsystem " + std::to_string(i.subsystem) + " base " + Hex(i.imageBase) + " entry " +
         Hex(i.entryAddress) + (i.te ? " stripped " + Hex(i.strippedSize) : "");
}

void OpenCompression(const Bytes& b, size_t at, ParsedSection& s, const Walk& w) {
  // The header is a 4-byte length and a type byte. OpenStandardCompression copies from body byte 5
  // onwards, so it depends on this test.
  if (s.body.size() < 5) return w.Report(at, "compression section shorter than its header");
  s.uncompressedLength = U32At(s.body, 0);
  s.compressionType = s.body[4];
  if (s.compressionType == EFI_NOT_COMPRESSED) {
    // A wrong length is only reported; the stored bytes are parsed by their real count.
    if (s.uncompressedLength != s.body.size() - 5)
      w.Report(at, "uncompressed length " + std::to_string(s.uncompressedLength) + " differs from the " +
                       std::to_string(s.body.size() - 5) + " bytes stored");
    // For a section at 0x100 with a 4-byte header the inner stream starts at 0x109.
    s.children = inspect_walk::ParseStream(b, at + s.headerSize + 5, s.body.size() - 5, w.Deeper());
  } else if (s.compressionType == EFI_STANDARD_COMPRESSION) {
    inspect_walk::OpenStandardCompression(at, s, w);
  } else {
    w.Report(at, "unknown compression type " + std::to_string(s.compressionType));
  }
}

// The CRC32 section's data follows a 32-bit CRC of it; it is checked, not just shown.
void CheckCrc32(const Bytes& b, size_t at, size_t dataOffset, ParsedSection& s, const Walk& w) {
  // DataOffset counts from the section header. With a 4-byte header it must be at least 28:
  // header, GUID, two 16-bit fields and the CRC.
  if (dataOffset < s.headerSize + 24u) return w.Report(at, "CRC32 section without room for its CRC");
  uint32_t stored = U32At(s.body, 20);
  // The CRC covers everything from DataOffset to the section's end: 36 bytes for a section of 64
  // with DataOffset 28.
  uint32_t actual = Crc32(b.data() + at + dataOffset, s.body.size() + s.headerSize - dataOffset);
  if (stored == actual) s.note = "CRC32 ok";
  else w.Report(at, "CRC32 " + Hex(stored, 8) + " does not match the data's " + Hex(actual, 8));
}

void OpenGuidDefined(const Bytes& b, size_t at, ParsedSection& s, const Walk& w) {
  if (s.body.size() < 20) return w.Report(at, "GUID-defined section shorter than its header");
  s.guid = GuidAt(s.body, 0);
  uint16_t dataOffset = U16At(s.body, 16), attrs = U16At(s.body, 18);
  if (dataOffset < s.headerSize + 20u || dataOffset > s.body.size() + s.headerSize)
    return w.Report(at, "GUID-defined section DataOffset " + std::to_string(dataOffset) + " out of range");
  bool crc32 = GuidEqual(*s.guid, kCrc32SectionGuid);
  bool rsa = GuidEqual(*s.guid, gEfiCertTypeRsa2048Sha256Guid);
  if (crc32) CheckCrc32(b, at, dataOffset, s, w);
  // A signed section's data lies in place after its cert block: checked, then opened.
  if (rsa && !CheckSignedSection(b, at, dataOffset, s, w)) return;
  if (attrs & EFI_GUIDED_SECTION_PROCESSING_REQUIRED && !crc32 && !rsa) {
    s.note = "processing required; not opened";
    return;
  }
  s.children = inspect_walk::ParseStream(b, at + dataOffset, s.body.size() + s.headerSize - dataOffset, w.Deeper());
}

// Flash layout records follow the sub-type GUID, 24 bytes each, up to one whose Size is 0.
bool LayoutTerminated(const Bytes& body) {
  for (size_t at = 16; at + 24 <= body.size(); at += 24)
    if (U32At(body, at + 12) == 0) return true;
  return false;
}

void ReadFreeform(size_t at, ParsedSection& s, const Walk& w) {
  if (s.body.size() < 16) return w.Report(at, "freeform section shorter than its sub-type GUID");
  // Storing the GUID also lets the formatter recognise a layout table and print its entries.
  s.guid = GuidAt(s.body, 0);
  if (GuidEqual(*s.guid, FLASH_LAYOUT_SECTION_GUID) && !LayoutTerminated(s.body))
    w.Report(at, "flash layout table without its terminating entry");
}

void ReadImage(size_t at, ParsedSection& s, const Walk& w) {
  std::string why;
  s.image = ReadImageInfo(s.body, &why);
  if (s.image) s.note = ImageNote(*s.image);
  else w.Report(at + s.headerSize, "bad image: " + why);
}

bool IsEncapsulation(uint8_t type) {
  return type == EFI_SECTION_COMPRESSION || type == EFI_SECTION_GUID_DEFINED ||
         type == EFI_SECTION_FIRMWARE_VOLUME_IMAGE;
}

void Interpret(const Bytes& b, size_t at, ParsedSection& s, const Walk& w) {
  // Checked before the switch, so no encapsulation recurses past the limit; other types are read
  // at any depth.
  if (IsEncapsulation(s.type) && w.depth >= inspect_walk::kMaxDepth) {
    s.note = "nested deeper than " + std::to_string(inspect_walk::kMaxDepth) + " levels; not opened";
    return w.Report(at, s.note);
  }
  switch (s.type) {
    case EFI_SECTION_COMPRESSION: return OpenCompression(b, at, s, w);
    case EFI_SECTION_GUID_DEFINED: return OpenGuidDefined(b, at, s, w);
    case EFI_SECTION_FIRMWARE_VOLUME_IMAGE:
      // The volume parser is given a start and an end in the buffer, not a length.
      return inspect_walk::ParseVolumeIn(b, at + s.headerSize, at + s.headerSize + s.body.size(), w.Deeper(), s.volumes);
    case EFI_SECTION_PE32:
    case EFI_SECTION_TE: return ReadImage(at, s, w);
    case EFI_SECTION_PEI_DEPEX:
    case EFI_SECTION_DXE_DEPEX:
    case EFI_SECTION_MM_DEPEX: s.note = DecodeDepex(s.body); return;
    case EFI_SECTION_USER_INTERFACE: s.note = "\"" + Ucs2(s.body, 0) + "\""; return;
    case EFI_SECTION_VERSION:
      // The build number takes the first two bytes; a shorter body leaves the note empty.
      if (s.body.size() >= 2) s.note = "build " + std::to_string(U16At(s.body, 0)) + " \"" + Ucs2(s.body, 2) + "\"";
      return;
    case EFI_SECTION_FREEFORM_SUBTYPE_GUID: return ReadFreeform(at, s, w);
    default: return;
  }
}

}  // namespace

std::vector<ParsedSection> inspect_walk::ParseStream(const Bytes& b, size_t start, size_t length, const Walk& w) {
  std::vector<ParsedSection> out;
  // The reads below rely on this range check.
  if (!InRange(b.size(), start, length)) {
    w.Report(start, "section stream outside the buffer");
    return out;
  }
  // pos counts from the start of the stream, so the 4-byte alignment is relative to the stream,
  // wherever it lies in the buffer. Padding may carry pos past length, which simply ends the loop.
  for (size_t pos = 0; pos < length;) {
    size_t at = start + pos;
    if (length - pos < 4) {
      w.Report(at, "section header cut short by the end of the stream");
      break;
    }
    ParsedSection s;
    s.offset = at;
    s.decoded = w.decoded;
    s.size = U32At(b, at) & 0xFFFFFF;
    s.type = b[at + 3];
    // With fewer than 8 bytes left there is no extended size to read; the size then stays 0xFFFFFF
    // and the section is reported as cut.
    if (s.size == 0xFFFFFF && length - pos >= 8) s.headerSize = 8, s.size = U32At(b, at + 4);
    // A size below the header would wrap the body length, and size 0 would never advance.
    if (s.size < s.headerSize) {
      w.Report(at, "section size " + std::to_string(s.size) + " below its header; stream ends");
      break;
    }
    bool cut = s.size > length - pos;
    if (cut) w.Report(at, "section of " + Hex(s.size) + " bytes runs past the end of its stream");
    // A cut section keeps the bytes that are there: 0x30 declared with 0x20 left and a 4-byte
    // header gives a body of 0x1C.
    s.body = Slice(b, at + s.headerSize, (cut ? length - pos : s.size) - s.headerSize);
    // A cut body is kept but not interpreted, as its readers take the body's length as complete.
    if (!cut) Interpret(b, at, s, w);
    // The next header is 4-byte aligned, so a section of 0x1D bytes advances by 0x20.
    size_t step = AlignUp(s.size, 4);
    out.push_back(std::move(s));
    // The declared size leads outside the stream, so there is no next header to go to.
    if (cut) break;
    pos += step;
  }
  return out;
}

std::vector<ParsedSection> ParseSections(const Bytes& b, size_t start, size_t length, std::vector<Problem>* problems,
                                         int depth) {
  // Each call has a fresh default budget; the Walk only points to it, so it must not outlive this
  // function.
  size_t budget = InspectOptions().expandBudget;
  Walk w;
  w.problems = problems;
  w.expandBudget = &budget;
  w.depth = depth;
  return inspect_walk::ParseStream(b, start, length, w);
}

}  // namespace fwimage
