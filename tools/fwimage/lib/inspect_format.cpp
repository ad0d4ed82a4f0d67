// The text tree `fwimage inspect` prints: one line per volume, file and section, nested by
// indentation, then the problems found.
#include "pi/firmware_file.h"
#include "pi/firmware_volume.h"
#include "pi/flash_layout.h"
#include "pi/section.h"
#include "tools/fwimage/lib/ffs.h"
#include "tools/fwimage/lib/inspect.h"

namespace fwimage {

namespace {

struct Fmt {
  const GuidNames& names;
  std::optional<uint64_t> base;
  const FileLabels& labels;
  const ParsedVolume* volume = nullptr;  // the volume whose files are printed
};

void FormatVolume(std::string& out, const ParsedVolume& v, int indent, const Fmt& fmt);

// "@" marks an offset in the inspected buffer, "+" one inside expanded data; addresses are
// those of the buffer's bytes.
std::string Where(size_t offset, bool decoded, const Fmt& fmt) {
  std::string at = (decoded ? "+" : "@") + Hex(offset, 8);
  if (!decoded && fmt.base) at += " [" + Hex(*fmt.base + offset, 8) + "]";
  return at;
}

// A type outside the list prints as its number, so the line still identifies the section.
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

// Entries start at 16, after the sub-type GUID, and stop at a zero size or when fewer than 24
// bytes remain. A 64-byte body has room for two, at 16 and 40. The four bytes at +16 of an entry
// are not printed.
void FormatLayoutTable(std::string& out, const Bytes& body, const std::string& pad) {
  for (size_t at = 16; at + 24 <= body.size(); at += 24) {
    uint32_t size = U32At(body, at + 12);
    if (!size) break;
    out += pad + "entry " + Hex(U64At(body, at), 8) + " offset " + Hex(U32At(body, at + 8), 8) + " size " + Hex(size) +
           " flags " + Hex(U32At(body, at + 20)) + "\n";
  }
}

void FormatSections(std::string& out, const std::vector<ParsedSection>& list, int indent, const Fmt& fmt) {
  for (const auto& s : list) {
    out += std::string(indent, ' ') + "section " + Where(s.offset, s.decoded, fmt) + " " + SectionTypeName(s.type) +
           " size " + Hex(s.size);
    if (s.guid) out += " " + GuidText(*s.guid, fmt.names);
    if (s.type == EFI_SECTION_COMPRESSION && s.body.size() >= 5)
      out += " type " + std::to_string(s.compressionType) + " expanded " + std::to_string(s.uncompressedLength);
    if (!s.note.empty()) out += ": " + s.note;
    out += "\n";
    if (s.guid && s.type == EFI_SECTION_FREEFORM_SUBTYPE_GUID && GuidEqual(*s.guid, FLASH_LAYOUT_SECTION_GUID))
      FormatLayoutTable(out, s.body, std::string(indent + 2, ' '));
    FormatSections(out, s.children, indent + 2, fmt);
    for (const auto& v : s.volumes) FormatVolume(out, v, indent + 2, fmt);
  }
}

// The size tests guard the fixed-offset reads; a known type with too little data falls through to
// the generic text. A type 2 entry of 20 bytes prints its GUID and "4 bytes".
std::string ExtEntryText(uint16_t type, const Bytes& data, const GuidNames& names) {
  if (type == 0x0003 && data.size() >= 4) return "USED_SIZE " + Hex(U32At(data, 0));
  if (type == 0x0002 && data.size() >= 16)
    return "GUID " + GuidText(GuidAt(data, 0), names) + " " + std::to_string(data.size() - 16) + " bytes";
  return "type " + Hex(type, 4) + " " + std::to_string(data.size()) + " bytes";
}

// Each part brings its own leading space, so the result is appended directly and is empty when
// nothing applies.
std::string FileAttributesText(const ParsedFile& f) {
  std::string out;
  if (f.attributes & FFS_ATTRIB_FIXED) out += " fixed";
  if (f.headerSize > kFileHeaderSize) out += " large";
  if (f.dataAlignment > 1) out += " align " + Hex(f.dataAlignment);
  return out;
}

// A file is named by its GUID (or the name the layout gave it) and, when it has one, the
// name in its user-interface section.
std::string FileText(const EFI_GUID& name, const Fmt& fmt) {
  std::string out = GuidText(name, fmt.names), label;
  if (auto it = fmt.labels.find(FormatGuid(name)); it != fmt.labels.end() && it->second != out) label = it->second;
  if (!fmt.volume) return out + (label.empty() ? "" : " (" + label + ")");
  for (const auto& f : fmt.volume->files) {
    if (!f.live || !GuidEqual(f.name, name)) continue;
    std::string ui = FileUiName(f);
    if (ui == label) label.clear();
    if (!ui.empty() && ui != out) out = out + (label.empty() ? "" : " (" + label + ")") + " \"" + ui + "\"";
    else if (!label.empty()) out += " (" + label + ")";
    return out;
  }
  return out + (label.empty() ? "" : " (" + label + ")");
}

void FormatAprioriOrder(std::string& out, const ParsedFile& f, const std::string& pad, const Fmt& fmt) {
  if (!GuidEqual(f.name, gPeiAprioriFileNameGuid) || f.sections.empty() || f.sections[0].type != EFI_SECTION_RAW)
    return;
  out += pad + "order:";
  for (size_t at = 0; at + 16 <= f.sections[0].body.size(); at += 16) out += " " + FileText(GuidAt(f.sections[0].body, at), fmt);
  out += "\n";
}

void FormatVolume(std::string& out, const ParsedVolume& v, int indent, const Fmt& outer) {
  Fmt fmt{outer.names, outer.base, outer.labels, &v};
  std::string pad(indent, ' ');
  std::string fs = GuidEqual(v.fileSystem, gEfiFirmwareFileSystem2Guid) ? "FFS2" : v.ffs3 ? "FFS3" : FormatGuid(v.fileSystem);
  out += pad + "volume " + Where(v.offset, v.decoded, fmt) + " length " + Hex(v.length) + " " + fs +
         " attributes " + Hex(v.attributes, 8) + " erase-polarity " + (v.erasePolarity ? "1" : "0") +
         " checksum " + (v.checksumOk ? "ok" : "BAD");
  if (v.fvName) out += " name " + GuidText(*v.fvName, fmt.names);
  for (size_t i = 0; i + 1 < v.blockMap.size(); i += 2)
    out += (i ? "+" : " blocks ") + std::to_string(v.blockMap[i]) + "x" + Hex(v.blockMap[i + 1]);
  out += " align " + Hex(v.alignment) + " free " + Hex(v.freeTail + v.padBytes) + " (" + Hex(v.freeTail) +
         " at the end, " + Hex(v.padBytes) + " in pad files)\n";
  for (const auto& [type, data] : v.extEntries) out += pad + "  ext-entry " + ExtEntryText(type, data, fmt.names) + "\n";
  for (const auto& f : v.files) {
    out += pad + "  file " + Where(f.offset, f.decoded, fmt) + " " + (f.live ? FileText(f.name, fmt) : GuidText(f.name, fmt.names)) +
           " " + FileTypeName(f.type) + " " + f.stateName + " size " + Hex(f.size);
    if (f.live) out += std::string(" header ") + (f.headerChecksumOk ? "ok" : "BAD") + " data " + (f.dataChecksumOk ? "ok" : "BAD");
    out += FileAttributesText(f) + "\n";
    FormatSections(out, f.sections, indent + 4, fmt);
    FormatAprioriOrder(out, f, pad + "      ", fmt);
  }
}

std::string UiIn(const std::vector<ParsedSection>& sections) {
  for (const auto& s : sections) {
    if (s.type == EFI_SECTION_USER_INTERFACE && s.note.size() >= 2) return s.note.substr(1, s.note.size() - 2);
    std::string inner = UiIn(s.children);
    if (!inner.empty()) return inner;
  }
  return "";
}

}  // namespace

std::string FileUiName(const ParsedFile& f) { return UiIn(f.sections); }

std::string FormatTree(const ImageTree& tree, const GuidNames& names, std::optional<uint64_t> base, const FileLabels& labels) {
  Fmt fmt{names, base, labels};
  std::string out;
  for (const auto& v : tree.volumes) FormatVolume(out, v, 0, fmt);
  for (const auto& r : tree.uncovered)
    out += "uncovered " + Where(r.offset, false, fmt) + " size " + Hex(r.size) + (r.erased ? ": erased" : ": not erased") + "\n";
  if (!tree.problems.empty()) {
    out += "problems:\n";
    for (const auto& p : tree.problems) out += "  " + Where(p.offset, false, fmt) + " " + p.message + "\n";
  }
  return out;
}

}  // namespace fwimage
