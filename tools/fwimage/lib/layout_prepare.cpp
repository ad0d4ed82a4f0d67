// Alignment of what a layout file holds. Files start at multiples of 8 and sections at
// multiples of 4, so the byte to align (an image, or an embedded volume) is moved by a pad
// section to an offset the file's placement can align; the file's data-alignment attribute
// states the part of that alignment that tools rebuilding the volume must keep.
#include "tools/fwimage/lib/layout_prepare.h"

#include <algorithm>

#include "pi/section.h"
#include "tools/fwimage/lib/layout_content.h"
#include "tools/fwimage/lib/pe_image.h"

namespace fwimage::layout_prepare {

namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw Error("layout: " + where + ": " + what);
}

long long Mod(long long v, long long m) { return ((v % m) + m) % m; }

// The smallest pad (0, or a section of at least 4 bytes) that puts `offset` + pad on a
// multiple of m; false when sections, at multiples of 4, cannot get there.
bool PadFor(long long offset, size_t m, size_t* pad) {
  long long p = Mod(-offset, (long long)m);
  if (p % 4) return false;
  *pad = (size_t)p;
  return true;
}

// The file-level placement of a byte at file-data offset `at` that must sit on `align`:
// VolumeFile align/offset and the attribute stating what the file data itself keeps.
void Place(PreparedFile& p, size_t align, long long at) {
  p.file.align = align;
  p.file.alignOffset = (size_t)Mod((long long)kFileHeaderSize + at, (long long)align);
  size_t stated = align >= 16 ? StatedAlignment(align) : 1;
  p.file.file.attributes |= AlignmentAttributes(stated);
}

// The image's first byte is at file-data offset pad + 4; the byte to align lies k bytes
// after it (TE: where its PE image base falls, 40 - StrippedSize).
void AlignImage(PreparedFile& p, const LayoutFile& f) {
  ImageInfo info = *ReadImageInfo(p.image);
  size_t align = f.align.value_or(f.xip ? (info.te ? 32 : std::max<size_t>(info.sectionAlignment, 1)) : 1);
  if (!align || align & (align - 1)) Fail(f.where, "alignment " + std::to_string(align) + " is not a power of two");
  if (align == 1) return;
  long long k = info.te ? 40 - (long long)info.strippedSize : 0;
  size_t m = align >= 16 ? StatedAlignment(align) : std::min<size_t>(align, 8);
  if (!PadFor(4 + k, m, &p.imagePad))
    Fail(f.where, "the image cannot be aligned to " + std::to_string(align) +
                      (info.te ? ": StrippedSize " + Hex(info.strippedSize) + " - 40 = " + std::to_string(-k) +
                                     " is not a multiple of 4, the step in which sections move"
                               : ": sections move in steps of 4"));
  Place(p, align, (long long)layout_content::ImageDataOffset(p.imagePad) + k);
}

// An embedded volume in place takes the file's placement; inside a type-1 stream it only
// needs its offset there, the stream being expanded into whole pages.
void AlignVolume(PreparedFile& p, const LayoutFile& f, const GuidNames& names) {
  uint32_t align = VolumeAlignment(*p.volume);
  if (align <= 1) return;
  layout_content::Inputs in{&f, p.image, p.volume, p.imagePad, 0, &names, true};
  layout_content::Content c;
  try {
    c = layout_content::Build(in);
  } catch (const Error& e) {
    Fail(f.where, e.what());
  }
  bool expanded = c.volumeAt->expanded;
  if (expanded && align > 4096)
    Fail(f.where, "volume '" + *f.fv + "' needs alignment " + Hex(align) + ", more than the pages compressed data expands into");
  if (!expanded && p.file.align > 1) Fail(f.where, "the image and the embedded volume cannot both be aligned in one file");
  size_t m = expanded ? align : align >= 16 ? StatedAlignment(align) : std::min<uint32_t>(align, 8);
  // A pad section moves the volume by its size; it needs at least 4 bytes.
  if (!PadFor((long long)c.volumeAt->offset, m, &p.volumePad))
    Fail(f.where, "volume '" + *f.fv + "' cannot be aligned to " + Hex(align) + " at offset " + Hex(c.volumeAt->offset));
  if (!expanded) Place(p, align, (long long)(c.volumeAt->offset + p.volumePad));
}

void AlignData(PreparedFile& p, const LayoutFile& f) {
  size_t align = *f.align;
  if (!align || align & (align - 1)) Fail(f.where, "alignment " + std::to_string(align) + " is not a power of two");
  if (align > 1) Place(p, align, 0);
}

void Build(PreparedFile& p, const GuidNames& names) {
  const LayoutFile& f = *p.source;
  layout_content::Inputs in{&f, p.image, p.volume, p.imagePad, p.volumePad, &names};
  try {
    layout_content::Content c = layout_content::Build(in);
    p.file.file.data = std::move(c.data);
    p.ffs3 = c.ffs3 || p.file.file.data.size() > kMaxFileSize - kFileHeaderSize;
  } catch (const Error& e) {
    std::string m = e.what();
    if (m.rfind("layout:", 0) == 0) throw;
    Fail(f.where, m);
  }
}

Bytes LoadImage(const LayoutFile& f) {
  Bytes image = ReadFile(f.pe);
  std::string why;
  if (!ReadImageInfo(image, &why)) Fail(f.where, f.pe + ": " + why);
  try {
    return f.te ? ConvertToTe(image) : image;
  } catch (const Error& e) {
    Fail(f.where, f.pe + ": " + e.what());
  }
}

}  // namespace

uint32_t VolumeAlignment(const Bytes& volume) {
  uint32_t attributes = 0;
  if (!GetU32(volume, 0x2C, &attributes)) return 1;
  return 1u << ((attributes >> 16) & 0x1F);
}

PreparedFile Prepare(const LayoutVolume& v, const LayoutFile& f, const Bytes* volume, const GuidNames& names) {
  PreparedFile p;
  p.source = &f;
  p.volume = volume;
  if (f.xip && v.embedded) Fail(f.where, "an image in an embedded volume has no flash address to run from");
  FileSpec& spec = p.file.file;
  spec.name = f.name;
  spec.type = f.type;
  spec.checksumData = f.checksum;
  spec.attributes = f.fixed ? FFS_ATTRIB_FIXED : 0;
  if (!f.pe.empty()) {
    p.image = LoadImage(f);
    AlignImage(p, f);
  } else if (f.align && !volume) {
    AlignData(p, f);
  }
  if (volume) AlignVolume(p, f, names);
  Build(p, names);
  p.file.top = f.top;
  return p;
}

void Rebase(PreparedFile& p, uint64_t address, const GuidNames& names) {
  Bytes unrebased = p.image;
  try {
    p.image = RebaseImage(unrebased, address);
  } catch (const Error& e) {
    Fail(p.source->where, e.what());
  }
  Build(p, names);
  p.image = std::move(unrebased);
}

}  // namespace fwimage::layout_prepare
