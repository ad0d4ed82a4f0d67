#include "tools/fwimage/lib/inspect.h"

#include "pi/firmware_file.h"
#include "pi/firmware_volume.h"
#include "pi/flash_layout.h"
#include "pi/section.h"
#include "tools/fwimage/lib/depex.h"
#include "tools/fwimage/lib/ffs.h"

namespace fwimage {

namespace {

constexpr int kMaxDepth = 16;

void Report(std::vector<Problem>* problems, size_t at, const std::string& message) {
  if (problems) problems->push_back({at, message});
}

void ParseVolumeIn(const Bytes& b, size_t off, size_t limit, int depth, ImageTree& tree);

std::string Ucs2(const Bytes& body, size_t from) {
  std::string s;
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

void OpenCompression(const Bytes& b, size_t at, ParsedSection& s, std::vector<Problem>* problems, int depth) {
  if (s.body.size() < 5) return Report(problems, at, "compression section shorter than its header");
  s.uncompressedLength = U32At(s.body, 0);
  s.compressionType = s.body[4];
  if (s.compressionType == EFI_NOT_COMPRESSED) {
    if (s.uncompressedLength != s.body.size() - 5)
      Report(problems, at, "uncompressed length " + std::to_string(s.uncompressedLength) + " differs from the " +
                               std::to_string(s.body.size() - 5) + " bytes stored");
    s.children = ParseSections(b, at + 9, s.body.size() - 5, problems, depth + 1);
  } else if (s.compressionType == EFI_STANDARD_COMPRESSION) {
    s.note = "standard compression, " + std::to_string(s.uncompressedLength) + " bytes expanded; not opened";
  } else {
    Report(problems, at, "unknown compression type " + std::to_string(s.compressionType));
  }
}

void OpenGuidDefined(const Bytes& b, size_t at, ParsedSection& s, std::vector<Problem>* problems, int depth) {
  if (s.body.size() < 20) return Report(problems, at, "GUID-defined section shorter than its header");
  s.guid = GuidAt(s.body, 0);
  uint16_t dataOffset = U16At(s.body, 16), attrs = U16At(s.body, 18);
  if (dataOffset < 24 || dataOffset > s.body.size() + 4)
    return Report(problems, at, "GUID-defined section DataOffset " + std::to_string(dataOffset) + " out of range");
  if (attrs & EFI_GUIDED_SECTION_PROCESSING_REQUIRED) {
    s.note = "processing required; not opened";
    return;
  }
  s.children = ParseSections(b, at + dataOffset, s.body.size() + 4 - dataOffset, problems, depth + 1);
}

// Flash layout records follow the sub-type GUID, 24 bytes each, up to one whose Size is 0.
bool LayoutTerminated(const Bytes& body) {
  for (size_t at = 16; at + 24 <= body.size(); at += 24)
    if (U32At(body, at + 12) == 0) return true;
  return false;
}

void FormatLayoutTable(std::string& out, const Bytes& body, const std::string& pad) {
  for (size_t at = 16; at + 24 <= body.size(); at += 24) {
    uint32_t size = U32At(body, at + 12);
    if (!size) break;
    out += pad + "entry " + Hex(U64At(body, at), 8) + " offset " + Hex(U32At(body, at + 8), 8) + " size " + Hex(size) +
           " flags " + Hex(U32At(body, at + 20)) + "\n";
  }
}

void Interpret(const Bytes& b, size_t at, ParsedSection& s, std::vector<Problem>* problems, int depth) {
  bool encapsulation = s.type == EFI_SECTION_COMPRESSION || s.type == EFI_SECTION_GUID_DEFINED ||
                       s.type == EFI_SECTION_FIRMWARE_VOLUME_IMAGE;
  if (encapsulation && depth >= kMaxDepth) {
    s.note = "nested deeper than " + std::to_string(kMaxDepth) + " levels; not opened";
    return Report(problems, at, s.note);
  }
  std::string why;
  switch (s.type) {
    case EFI_SECTION_COMPRESSION: return OpenCompression(b, at, s, problems, depth);
    case EFI_SECTION_GUID_DEFINED: return OpenGuidDefined(b, at, s, problems, depth);
    case EFI_SECTION_PE32:
    case EFI_SECTION_TE:
      s.image = ReadImageInfo(s.body, &why);
      if (s.image) s.note = ImageNote(*s.image);
      else Report(problems, at + 4, "bad image: " + why);
      return;
    case EFI_SECTION_PEI_DEPEX:
    case EFI_SECTION_DXE_DEPEX:
    case EFI_SECTION_MM_DEPEX: s.note = DecodeDepex(s.body); return;
    case EFI_SECTION_USER_INTERFACE: s.note = "\"" + Ucs2(s.body, 0) + "\""; return;
    case EFI_SECTION_VERSION:
      if (s.body.size() >= 2) s.note = "build " + std::to_string(U16At(s.body, 0)) + " \"" + Ucs2(s.body, 2) + "\"";
      return;
    case EFI_SECTION_FREEFORM_SUBTYPE_GUID:
      if (s.body.size() < 16) return Report(problems, at, "freeform section shorter than its sub-type GUID");
      s.guid = GuidAt(s.body, 0);
      if (GuidEqual(*s.guid, FLASH_LAYOUT_SECTION_GUID) && !LayoutTerminated(s.body))
        Report(problems, at, "flash layout table without its terminating entry");
      return;
    case EFI_SECTION_FIRMWARE_VOLUME_IMAGE: {
      ImageTree inner;
      ParseVolumeIn(b, at + 4, at + 4 + s.body.size(), depth + 1, inner);
      s.volumes = std::move(inner.volumes);
      if (problems) problems->insert(problems->end(), inner.problems.begin(), inner.problems.end());
      return;
    }
    default: return;
  }
}

std::string StateName(uint8_t st) {
  if (st & 0x80 || st & 0x40) return "invalid-state";
  if (st & EFI_FILE_HEADER_INVALID) return "header-invalid";
  if (st & EFI_FILE_DELETED) return "deleted";
  if (st & EFI_FILE_MARKED_FOR_UPDATE) return "marked-for-update";
  if (st & EFI_FILE_DATA_VALID) return "valid";
  if (st & EFI_FILE_HEADER_VALID) return "header-valid";
  if (st & EFI_FILE_HEADER_CONSTRUCTION) return "under-construction";
  return "erased";
}

bool HasSections(uint8_t type) {
  return type != EFI_FV_FILETYPE_RAW && type != EFI_FV_FILETYPE_FFS_PAD && type != EFI_FV_FILETYPE_ALL;
}

bool AllErased(const Bytes& b, size_t from, size_t to, uint8_t erased) {
  for (size_t i = from; i < to; i++)
    if (b[i] != erased) return false;
  return true;
}

// Reads one file header at `pos`; returns the next position, or 0 to end the walk.
size_t ParseFile(const Bytes& b, size_t pos, size_t end, ParsedVolume& v, int depth, std::vector<Problem>& pr) {
  ParsedFile f;
  f.offset = pos;
  f.name = GuidAt(b, pos);
  f.type = b[pos + 18];
  f.attributes = b[pos + 19];
  f.size = U32At(b, pos + 20) & 0xFFFFFF;
  f.storedState = b[pos + 23];
  f.state = v.erasePolarity ? (uint8_t)~f.storedState : f.storedState;
  f.stateName = StateName(f.state);
  uint8_t erased = v.erasePolarity ? 0xFF : 0x00;
  if (f.stateName == "erased" || f.stateName == "invalid-state" || f.stateName == "header-valid" ||
      f.stateName == "under-construction") {
    if (f.stateName == "erased" && AllErased(b, pos, end, erased)) return 0;  // free space
    if (f.stateName != "erased") v.files.push_back(f);
    pr.push_back({pos, "file list ends here: state " + Hex(f.storedState, 2) + " (" + f.stateName + ")" +
                           (AllErased(b, pos + 24, end, erased) ? "" : ", with non-erased bytes after it")});
    return 0;
  }
  if (f.stateName == "header-invalid") {
    v.files.push_back(f);
    return pos + 24;
  }
  Bytes header = Slice(b, pos, 24);
  f.headerChecksumOk = (uint8_t)(Sum8(header, 0, 24) - header[17] - header[23]) == 0;
  v.files.push_back(f);
  ParsedFile& rf = v.files.back();
  if (f.size < 24) return pr.push_back({pos, "file size " + std::to_string(f.size) + " below its header; walk ends"}), 0;
  if (f.size > end - pos) return pr.push_back({pos, "file of " + Hex(f.size) + " bytes runs past the volume end " + Hex(end)}), 0;
  if (f.stateName == "deleted") return pos + AlignUp(f.size, 8);
  rf.live = true;
  if (!rf.headerChecksumOk) return pr.push_back({pos, "file header checksum mismatch; walk ends"}), 0;
  uint8_t dataSum = Sum8(b, pos + 24, f.size - 24);
  rf.dataChecksumOk = (f.attributes & FFS_ATTRIB_CHECKSUM) ? (uint8_t)(dataSum + header[17]) == 0
                                                           : header[17] == FFS_FIXED_CHECKSUM;
  if (!rf.dataChecksumOk) pr.push_back({pos, "file data checksum mismatch"});
  if (HasSections(f.type)) rf.sections = ParseSections(b, pos + 24, f.size - 24, &pr, depth);
  return pos + AlignUp(f.size, 8);
}

void ParseHeader(const Bytes& b, size_t off, size_t end, ParsedVolume& v, std::vector<Problem>& pr) {
  v.fileSystem = GuidAt(b, off + 16);
  v.attributes = U32At(b, off + 0x2C);
  v.erasePolarity = v.attributes & EFI_FVB2_ERASE_POLARITY;
  v.headerLength = U16At(b, off + 0x30);
  v.extHeaderOffset = U16At(b, off + 0x34);
  if (v.headerLength < 0x38 || v.headerLength > end - off || v.headerLength % 2) {
    pr.push_back({off, "header length " + std::to_string(v.headerLength) + " out of range"});
  } else {
    v.checksumOk = Sum16(b, off, v.headerLength) == 0;
    if (!v.checksumOk) pr.push_back({off, "volume header checksum mismatch"});
    for (size_t at = off + 0x38; at + 8 <= off + v.headerLength; at += 8) {
      uint32_t n = U32At(b, at), len = U32At(b, at + 4);
      if (!n && !len) break;
      v.blockMap.push_back(n);
      v.blockMap.push_back(len);
    }
  }
  if (!GuidEqual(v.fileSystem, gEfiFirmwareFileSystem2Guid))
    pr.push_back({off + 16, "file system " + FormatGuid(v.fileSystem) + " is not FFS2; files not read"});
}

size_t FirstFile(const Bytes& b, size_t off, size_t end, ParsedVolume& v, std::vector<Problem>& pr) {
  if (!v.extHeaderOffset) return off + v.headerLength;
  size_t ext = off + v.extHeaderOffset;
  if (v.extHeaderOffset < 0x38 || !InRange(end, ext, 20)) {
    pr.push_back({off + 0x34, "extended header offset " + Hex(v.extHeaderOffset) + " outside the volume"});
    return 0;
  }
  v.fvName = GuidAt(b, ext);
  uint32_t size = U32At(b, ext + 16);
  if (size < 20 || size > end - ext) {
    pr.push_back({ext, "extended header size " + std::to_string(size) + " out of range"});
    return 0;
  }
  return ext + size;
}

void ParseVolumeIn(const Bytes& b, size_t off, size_t limit, int depth, ImageTree& tree) {
  if (!InRange(limit, off, 0x38) || limit > b.size()) {
    tree.problems.push_back({off, "volume header truncated"});
    return;
  }
  ParsedVolume v;
  v.offset = off;
  v.length = U64At(b, off + 0x20);
  size_t end = limit;
  if (v.length < 0x38 || v.length > limit - off)
    tree.problems.push_back({off + 0x20, "FvLength " + Hex(v.length) + " does not fit the " + Hex(limit - off) +
                                             " bytes available; read up to the available end"});
  else
    end = off + (size_t)v.length;
  if (U32At(b, off + 0x28) != EFI_FVH_SIGNATURE) tree.problems.push_back({off + 0x28, "no \"_FVH\" signature"});
  ParseHeader(b, off, end, v, tree.problems);
  if (GuidEqual(v.fileSystem, gEfiFirmwareFileSystem2Guid) && v.headerLength >= 0x38 && v.headerLength <= end - off) {
    size_t pos = FirstFile(b, off, end, v, tree.problems);
    while (pos && pos <= end && end - pos >= 24) pos = ParseFile(b, pos, end, v, depth, tree.problems);
  }
  tree.volumes.push_back(std::move(v));
}

void FormatSections(std::string& out, const std::vector<ParsedSection>& list, int indent, const GuidNames& names);
void FormatVolume(std::string& out, const ParsedVolume& v, int indent, const GuidNames& names);

std::string SectionTypeName(uint8_t t) {
  switch (t) {
    case 0x01: return "COMPRESSION";
    case 0x02: return "GUID_DEFINED";
    case 0x03: return "DISPOSABLE";
    case 0x10: return "PE32";
    case 0x11: return "PIC";
    case 0x12: return "TE";
    case 0x13: return "DXE_DEPEX";
    case 0x14: return "VERSION";
    case 0x15: return "USER_INTERFACE";
    case 0x16: return "COMPATIBILITY16";
    case 0x17: return "FIRMWARE_VOLUME_IMAGE";
    case 0x18: return "FREEFORM_SUBTYPE_GUID";
    case 0x19: return "RAW";
    case 0x1B: return "PEI_DEPEX";
    case 0x1C: return "MM_DEPEX";
    default: return Hex(t, 2);
  }
}

void FormatSections(std::string& out, const std::vector<ParsedSection>& list, int indent, const GuidNames& names) {
  for (const auto& s : list) {
    out += std::string(indent, ' ') + "section @" + Hex(s.offset, 8) + " " + SectionTypeName(s.type) + " size " +
           Hex(s.size);
    if (s.guid) out += " " + GuidText(*s.guid, names);
    if (s.type == EFI_SECTION_COMPRESSION && s.body.size() >= 5)
      out += " type " + std::to_string(s.compressionType) + " expanded " + std::to_string(s.uncompressedLength);
    if (!s.note.empty()) out += ": " + s.note;
    out += "\n";
    if (s.guid && s.type == EFI_SECTION_FREEFORM_SUBTYPE_GUID && GuidEqual(*s.guid, FLASH_LAYOUT_SECTION_GUID))
      FormatLayoutTable(out, s.body, std::string(indent + 2, ' '));
    FormatSections(out, s.children, indent + 2, names);
    for (const auto& v : s.volumes) FormatVolume(out, v, indent + 2, names);
  }
}

void FormatVolume(std::string& out, const ParsedVolume& v, int indent, const GuidNames& names) {
  std::string pad(indent, ' ');
  out += pad + "volume @" + Hex(v.offset, 8) + " length " + Hex(v.length) + " " +
         (GuidEqual(v.fileSystem, gEfiFirmwareFileSystem2Guid) ? "FFS2" : FormatGuid(v.fileSystem)) +
         " attributes " + Hex(v.attributes, 8) + " erase-polarity " + (v.erasePolarity ? "1" : "0") +
         " checksum " + (v.checksumOk ? "ok" : "BAD");
  if (v.fvName) out += " name " + GuidText(*v.fvName, names);
  if (v.blockMap.size() >= 2) out += " blocks " + std::to_string(v.blockMap[0]) + "x" + Hex(v.blockMap[1]);
  out += "\n";
  for (const auto& f : v.files) {
    out += pad + "  file @" + Hex(f.offset, 8) + " " + GuidText(f.name, names) + " " + FileTypeName(f.type) + " " +
           f.stateName + " size " + Hex(f.size);
    if (f.live) out += std::string(" header ") + (f.headerChecksumOk ? "ok" : "BAD") + " data " + (f.dataChecksumOk ? "ok" : "BAD");
    out += "\n";
    FormatSections(out, f.sections, indent + 4, names);
    if (GuidEqual(f.name, gPeiAprioriFileNameGuid) && !f.sections.empty() && f.sections[0].type == EFI_SECTION_RAW) {
      out += pad + "      order:";
      for (size_t at = 0; at + 16 <= f.sections[0].body.size(); at += 16)
        out += " " + GuidText(GuidAt(f.sections[0].body, at), names);
      out += "\n";
    }
  }
}

}  // namespace

std::vector<ParsedSection> ParseSections(const Bytes& b, size_t start, size_t length, std::vector<Problem>* problems,
                                         int depth) {
  std::vector<ParsedSection> out;
  if (!InRange(b.size(), start, length)) {
    Report(problems, start, "section stream outside the buffer");
    return out;
  }
  for (size_t pos = 0; pos < length;) {
    size_t at = start + pos;
    if (length - pos < 4) {
      Report(problems, at, "section header cut short by the end of the stream");
      break;
    }
    ParsedSection s;
    s.offset = at;
    s.size = U32At(b, at) & 0xFFFFFF;
    s.type = b[at + 3];
    if (s.size < 4) {
      Report(problems, at, "section size " + std::to_string(s.size) + " below its header; stream ends");
      break;
    }
    bool cut = s.size > length - pos;
    if (cut) Report(problems, at, "section of " + Hex(s.size) + " bytes runs past the end of its stream");
    s.body = Slice(b, at + 4, (cut ? length - pos : s.size) - 4);
    if (!cut) Interpret(b, at, s, problems, depth);
    out.push_back(std::move(s));
    if (cut) break;
    pos += AlignUp(s.size, 4);
  }
  return out;
}

ImageTree ParseVolumeAt(const Bytes& image, size_t offset) {
  ImageTree tree;
  ParseVolumeIn(image, offset, image.size(), 0, tree);
  return tree;
}

ImageTree ParseImage(const Bytes& image) {
  ImageTree tree;
  for (size_t off = 0; off + 0x38 <= image.size();) {
    if (U32At(image, off + 0x28) != EFI_FVH_SIGNATURE) {
      off += 8;
      continue;
    }
    size_t before = tree.volumes.size();
    ParseVolumeIn(image, off, image.size(), 0, tree);
    uint64_t len = tree.volumes.size() > before ? tree.volumes.back().length : 0;
    off += (len >= 0x38 && len <= image.size() - off) ? AlignUp((size_t)len, 8) : 8;
  }
  if (tree.volumes.empty()) tree.problems.push_back({0, "no firmware volume found"});
  return tree;
}

std::string FormatTree(const ImageTree& tree, const GuidNames& names) {
  std::string out;
  for (const auto& v : tree.volumes) FormatVolume(out, v, 0, names);
  if (!tree.problems.empty()) {
    out += "problems:\n";
    for (const auto& p : tree.problems) out += "  @" + Hex(p.offset, 8) + " " + p.message + "\n";
  }
  return out;
}

}  // namespace fwimage
