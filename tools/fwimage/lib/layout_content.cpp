// Building a layout file's sections, with the offset of an embedded volume tracked through
// the encapsulations around it.
#include "tools/fwimage/lib/layout_content.h"

#include "pi/firmware_file.h"
#include "pi/section.h"
#include "tools/fwimage/lib/section.h"
#include "tools/fwimage/lib/signing.h"

namespace fwimage::layout_content {

namespace {

// The stream of the image, raw and fv sections, and the offset of the volume inside it.
Bytes MainStream(const Inputs& in, std::optional<size_t>* volumeOffset, bool* ffs3) {
  const LayoutFile& f = *in.file;
  std::vector<Bytes> main;
  if (!in.image.empty()) main.push_back(f.te ? TeSection(in.image) : Pe32Section(in.image));
  if (!f.raw.empty()) main.push_back(RawSection(ReadFile(f.raw)));
  size_t volumeIn = 0;  // the volume's offset in the last section of main
  if (in.volume) {
    if (in.volumePad) main.push_back(Section(EFI_SECTION_RAW, Bytes(in.volumePad - 4, 0)));
    main.push_back(FvImageSection(*in.volume));
    volumeIn = SectionHeaderSize(main.back());
    // A signed volume: its image section is what the signature covers.
    if (!f.signVolumeKey.empty()) {
      size_t dataOffset = 0;
      main.back() = SignedSection(main.back(), f.signVolumeKey, &dataOffset);
      volumeIn += dataOffset;
    }
  }
  size_t at = 0;
  for (size_t i = 0; i < main.size(); i++) {
    *ffs3 |= main[i].size() > kMaxSectionSize;
    if (in.volume && i + 1 == main.size()) *volumeOffset = at + volumeIn;
    at = AlignUp(at + main[i].size(), 4);
  }
  return SectionStream(main);
}

// The GUID-defined wrapper: CRC32, or any definition GUID with the data stored as it is.
Bytes Guided(const LayoutFile& f, const Bytes& stream, const GuidNames& names, size_t* dataOffset) {
  // The data offset is read back from the finished section, just behind the 16-byte GUID that
  // follows the common header, so it fits both kinds of wrapper.
  Bytes s;
  if (*f.guided == "crc32") {
    s = Crc32Section(stream, f.guidedAttributes.value_or(EFI_GUIDED_SECTION_AUTH_STATUS_VALID));
  } else {
    auto g = ResolveGuid(*f.guided, names);
    if (!g) throw Error("guided: '" + *f.guided + "' is neither \"crc32\", a GUID nor a known name");
    s = GuidDefinedSection(*g, stream, f.guidedAttributes.value_or(EFI_GUIDED_SECTION_PROCESSING_REQUIRED));
  }
  *dataOffset = U16At(s, SectionHeaderSize(s) + 16);
  return s;
}

// Compression is applied first and the GUID wrapper goes around its result.
void Wrap(const Inputs& in, Bytes& stream, std::optional<VolumeAt>& at) {
  const LayoutFile& f = *in.file;
  if (f.compress) {
    if (at && f.compression == EFI_NOT_COMPRESSED)
      throw Error("volume '" + *f.fv + "' in a type-0 compression section lies at an odd address (its stream follows a "
                  "9-byte header), off its alignment; use compression = 1 or no compression");
    // From here the offset counts within the expanded stream, so wrappers and pads added outside
    // no longer shift it.
    if (at) at->expanded = true;
    // An expanded volume's offset is already final, so the GUID step can be left out too; the
    // stream returned then is not the file's real content.
    if (in.locateOnly) return;
    stream = CompressionSection(stream, f.compression, f.positionBits == 5 ? PositionBits::Five : PositionBits::Four);
  }
  if (f.guided) {
    size_t dataOffset = 0;
    stream = Guided(f, stream, *in.names, &dataOffset);
    if (at && !at->expanded) at->offset += dataOffset;
  }
}

}  // namespace

Content Build(const Inputs& in) {
  const LayoutFile& f = *in.file;
  Content out;
  if (f.type == EFI_FV_FILETYPE_RAW) {
    out.data = f.trustedKeys.empty() ? ReadFile(f.raw) : TrustedKeyList(f.trustedKeys);
    return out;
  }
  std::optional<size_t> volumeOffset;
  Bytes main = MainStream(in, &volumeOffset, &out.ffs3);
  if (volumeOffset) out.volumeAt = VolumeAt{false, *volumeOffset};
  std::vector<Bytes> depex, all;
  if (f.peiDepex) depex.push_back(DepexSectionFromText(*f.peiDepex, *in.names));
  if (f.dxeDepex) depex.push_back(DxeDepexSectionFromText(*f.dxeDepex, *in.names));
  // A dependency section goes ahead of an encapsulation (section.h says why); a plain image
  // keeps the first place, where its alignment is worked out.
  bool wrapped = !main.empty() && (f.compress || f.guided);
  size_t lead = 0;
  if (wrapped)
    for (Bytes& d : depex) lead += AlignUp(d.size(), 4), all.push_back(std::move(d));
  if (in.imagePad) all.push_back(Section(EFI_SECTION_RAW, Bytes(in.imagePad - 4, 0)));
  if (!main.empty()) {
    Wrap(in, main, out.volumeAt);
    if (out.volumeAt && !out.volumeAt->expanded) out.volumeAt->offset += lead + (in.imagePad ? AlignUp(in.imagePad, 4) : 0);
    all.push_back(std::move(main));
  }
  if (f.version) all.push_back(VersionSection(f.build, *f.version));
  if (!wrapped)
    for (Bytes& d : depex) all.push_back(std::move(d));
  if (f.ui) all.push_back(UserInterfaceSection(*f.ui));
  out.data = SectionStream(all);
  if (f.sign) {
    size_t dataOffset = 0;
    out.data = SignedSection(out.data, f.signKey, &dataOffset);
    if (out.volumeAt && !out.volumeAt->expanded) out.volumeAt->offset += dataOffset;
  }
  return out;
}

}  // namespace fwimage::layout_content
