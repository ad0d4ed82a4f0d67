#include "tools/fwimage/lib/section.h"

#include "tools/fwimage/lib/compress.h"
#include "tools/fwimage/lib/depex.h"

namespace fwimage {

Bytes SectionWithSize(uint8_t type, uint32_t sizeField, const Bytes& body) {
  Bytes s(4);
  PutU24(s, 0, sizeField);
  s[3] = type;
  Append(s, body);
  return s;
}

Bytes Section(uint8_t type, const Bytes& body) {
  // Size 0xFFFFFF is the mark of the extended form, so the 24-bit form ends one below it.
  if (body.size() + 4 < kMaxSectionSize) return SectionWithSize(type, (uint32_t)(body.size() + 4), body);
  if (body.size() > kMaxExtendedSectionSize - 8)
    throw Error("section of type " + Hex(type, 2) + " is " + std::to_string(body.size()) +
                " bytes: above the 32-bit extended size limit");
  Bytes s(8);
  PutU24(s, 0, 0xFFFFFF);
  s[3] = type;
  PutU32(s, 4, (uint32_t)(body.size() + 8));
  Append(s, body);
  return s;
}

size_t SectionHeaderSize(const Bytes& section) {
  uint32_t size = 0;
  if (!GetU24(section, 0, &size)) throw Error("section header cut short");
  return size == 0xFFFFFF ? 8 : 4;
}

static Bytes Join(const Bytes& a, const Bytes& b) {
  Bytes r = a;
  Append(r, b);
  return r;
}

Bytes RawSection(const Bytes& data) { return Section(EFI_SECTION_RAW, data); }
Bytes FreeformSection(const EFI_GUID& subType, const Bytes& data) {
  return Section(EFI_SECTION_FREEFORM_SUBTYPE_GUID, Join(GuidBytes(subType), data));
}
Bytes Pe32Section(const Bytes& image) { return Section(EFI_SECTION_PE32, image); }
Bytes TeSection(const Bytes& image) { return Section(EFI_SECTION_TE, image); }
Bytes DepexSection(const Bytes& program) { return Section(EFI_SECTION_PEI_DEPEX, program); }
Bytes DepexSectionFromText(const std::string& text, const GuidNames& extra) {
  return DepexSection(CompileDepexFor(DepexKind::Pei, text, extra));
}
Bytes DxeDepexSection(const Bytes& program) { return Section(EFI_SECTION_DXE_DEPEX, program); }
Bytes DxeDepexSectionFromText(const std::string& text, const GuidNames& extra) {
  return DxeDepexSection(CompileDepexFor(DepexKind::Dxe, text, extra));
}
Bytes FvImageSection(const Bytes& volume) { return Section(EFI_SECTION_FIRMWARE_VOLUME_IMAGE, volume); }

// Widens each input byte to a 16-bit unit with a zero high byte. Nothing is decoded, so a two-byte
// UTF-8 character becomes two units. "AB" gives 41 00 42 00 00 00, a section of 10 bytes.
Bytes UserInterfaceSection(const std::string& name) {
  Bytes body;
  for (char c : name) {
    body.push_back((uint8_t)c);
    body.push_back(0);
  }
  body.push_back(0);
  body.push_back(0);
  return Section(EFI_SECTION_USER_INTERFACE, body);
}

Bytes VersionSection(uint16_t build, const std::string& text) {
  Bytes body(2);
  PutU16(body, 0, build);
  Bytes ui = UserInterfaceSection(text);
  // Takes over the encoded text and its terminator, leaving out the 4-byte section header in front
  // of them.
  body.insert(body.end(), ui.begin() + 4, ui.end());
  return Section(EFI_SECTION_VERSION, body);
}

Bytes CompressionSection(const Bytes& innerStream, uint8_t type, PositionBits form) {
  if (innerStream.size() > 0xFFFFFFFFu) throw Error("compression section: stream too large");
  Bytes body(5);
  // The recorded length is that of the stream before compression; the compressed length follows
  // from the section's own size.
  PutU32(body, 0, (uint32_t)innerStream.size());
  body[4] = type;
  if (type == EFI_NOT_COMPRESSED)
    Append(body, innerStream);
  else if (type == EFI_STANDARD_COMPRESSION)
    Append(body, Compress(innerStream, form));
  else
    throw Error("compression type " + std::to_string(type) + " is not supported (0 or 1)");
  return Section(EFI_SECTION_COMPRESSION, body);
}

Bytes GuidDefinedSection(const EFI_GUID& definition, const Bytes& data, uint16_t attributes,
                         const Bytes& extraHeader) {
  Bytes body = GuidBytes(definition);
  size_t header = 24 + extraHeader.size() + data.size() >= kMaxSectionSize ? 8 : 4;
  size_t dataOffset = header + 20 + extraHeader.size();
  if (dataOffset > 0xFFFF) throw Error("GUID-defined section: header too large");
  Bytes fields(4);
  PutU16(fields, 0, (uint16_t)dataOffset);
  PutU16(fields, 2, attributes);
  Append(body, fields);
  Append(body, extraHeader);
  Append(body, data);
  return Section(EFI_SECTION_GUID_DEFINED, body);
}

uint32_t Crc32(const uint8_t* data, size_t length) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < length; i++) {
    crc ^= data[i];
    // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied without a branch.
    for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

Bytes Crc32Section(const Bytes& data, uint16_t attributes) {
  Bytes crc(4);
  PutU32(crc, 0, Crc32(data.data(), data.size()));
  return GuidDefinedSection(kCrc32SectionGuid, data, attributes, crc);
}

Bytes AlignmentPadSection() { return Section(EFI_SECTION_RAW, {}); }

Bytes SectionStream(const std::vector<Bytes>& sections) {
  Bytes out;
  for (size_t i = 0; i < sections.size(); i++) {
    if (i) PadTo(out, 4, 0);
    Append(out, sections[i]);
  }
  return out;
}

bool IsEncapsulationSection(uint8_t type) {
  return type == EFI_SECTION_COMPRESSION || type == EFI_SECTION_GUID_DEFINED || type == EFI_SECTION_DISPOSABLE;
}

bool IsDependencySection(uint8_t type) {
  return type == EFI_SECTION_PEI_DEPEX || type == EFI_SECTION_DXE_DEPEX || type == EFI_SECTION_MM_DEPEX;
}

}  // namespace fwimage
