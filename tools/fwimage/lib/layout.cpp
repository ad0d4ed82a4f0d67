#include "tools/fwimage/lib/layout.h"

#include <algorithm>
#include <set>

#include "pi/flash_layout.h"
#include "tools/fwimage/lib/ffs.h"
#include "tools/fwimage/lib/layout_spec.h"
#include "tools/fwimage/lib/pe_image.h"
#include "tools/fwimage/lib/section.h"
#include "tools/fwimage/lib/volume.h"

namespace fwimage {

namespace {

constexpr size_t kImageInFile = 28;  // file header + the image section's header

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw Error("layout: " + where + ": " + what);
}

// A file of a volume as it is being built: its FileSpec, and for an image run in place the
// unrebased image so that the second pass can rebase it for its final address.
struct PreparedFile {
  const LayoutFile* source = nullptr;  // null for the a priori and flash layout files
  VolumeFile file;
  Bytes image;
  bool padImage = false;        // an alignment pad section goes in front of the image
  size_t imageOffset = kImageInFile;
};

struct PlacedVolume {
  const LayoutVolume* spec;
  uint64_t offset = 0;
  Bytes bytes;
  std::vector<size_t> fileOffsets;
  std::vector<PreparedFile> files;
};

class FlashBuilder {
 public:
  explicit FlashBuilder(const LayoutSpec& spec) : spec_(spec) {}

  FlashResult Build();

 private:
  bool Polarity(const LayoutVolume& v) const { return v.erasePolarity.value_or(spec_.erasePolarity); }
  const LayoutVolume& Named(const std::string& name, const std::string& where) const;
  const Bytes& Embedded(const std::string& name, const std::string& where);
  Bytes LoadImage(const LayoutFile& f);
  Bytes FileData(const LayoutFile& f, const Bytes& image, bool padImage);
  void AlignImage(PreparedFile& p, const LayoutFile& f);
  PreparedFile Prepare(const LayoutVolume& v, const LayoutFile& f);
  std::vector<PreparedFile> PrepareAll(const LayoutVolume& v);
  VolumeSpec SpecOf(const LayoutVolume& v, const std::vector<PreparedFile>& files) const;
  PlacedVolume Place(const LayoutVolume& v);
  void Rebase(PlacedVolume& p);
  Bytes LayoutTable() const;
  void Describe(const PlacedVolume& p);
  void CheckOverlaps() const;

  const LayoutSpec& spec_;
  std::map<std::string, Bytes> embedded_;
  std::set<std::string> building_;
  std::vector<PlacedVolume> placed_;
  const LayoutVolume* boot_ = nullptr;
  uint64_t bootLength_ = 0;
  std::string map_;
};

const LayoutVolume& FlashBuilder::Named(const std::string& name, const std::string& where) const {
  for (const auto& v : spec_.volumes)
    if (v.name == name) return v;
  Fail(where, "no volume named '" + name + "'");
}

// Embedded volumes are built on first use; a volume that embeds itself is refused.
const Bytes& FlashBuilder::Embedded(const std::string& name, const std::string& where) {
  if (auto it = embedded_.find(name); it != embedded_.end()) return it->second;
  const LayoutVolume& v = Named(name, where);
  if (!v.embedded) Fail(where, "volume '" + name + "' is placed in flash; only embedded volumes go into files");
  if (!building_.insert(name).second) Fail(where, "volume '" + name + "' contains itself");
  std::vector<PreparedFile> files = PrepareAll(v);
  Bytes bytes = BuildVolume(SpecOf(v, files)).bytes;
  building_.erase(name);
  return embedded_[name] = std::move(bytes);
}

Bytes FlashBuilder::LoadImage(const LayoutFile& f) {
  Bytes image = ReadFile(f.pe);
  std::string why;
  if (!ReadImageInfo(image, &why)) Fail(f.where, f.pe + ": " + why);
  return f.te ? ConvertToTe(image) : image;
}

Bytes FlashBuilder::FileData(const LayoutFile& f, const Bytes& image, bool padImage) {
  if (f.type == EFI_FV_FILETYPE_RAW) return ReadFile(f.raw);
  std::vector<Bytes> main, all;
  if (padImage) all.push_back(AlignmentPadSection());
  if (!image.empty()) main.push_back(f.te ? TeSection(image) : Pe32Section(image));
  if (!f.raw.empty()) main.push_back(RawSection(ReadFile(f.raw)));
  if (f.fv) main.push_back(FvImageSection(Embedded(*f.fv, f.where)));
  if (f.compress && !main.empty()) main = {CompressionSection(SectionStream(main), f.compression)};
  all.insert(all.end(), main.begin(), main.end());
  if (f.depex) {
    try {
      all.push_back(DepexSectionFromText(*f.depex, spec_.names));
    } catch (const Error& e) {
      Fail(f.where, e.what());
    }
  }
  if (f.ui) all.push_back(UserInterfaceSection(*f.ui));
  return SectionStream(all);
}

// The image starts at file offset 28, or 32 behind an alignment pad section. What has to be
// aligned is the image start for a PE, and for a TE the place its PE image base falls,
// StrippedSize - 40 bytes before the TE header.
void FlashBuilder::AlignImage(PreparedFile& p, const LayoutFile& f) {
  ImageInfo info = *ReadImageInfo(p.image);
  size_t align = f.align.value_or(f.xip ? (info.te ? 32 : std::max<size_t>(info.sectionAlignment, 1)) : 1);
  if (!align || align & (align - 1)) Fail(f.where, "alignment " + std::to_string(align) + " is not a power of two");
  long long shift = info.te ? 40 - (long long)info.strippedSize : 0;
  long long at = (long long)kImageInFile + shift;
  long long step = (long long)std::min<size_t>(align, 8);
  if (((at % step) + step) % step) {
    p.padImage = true;
    p.imageOffset += 4;
    at += 4;
  }
  if (align > 1 && ((at % step) + step) % step) Fail(f.where, "the image cannot be aligned to " + std::to_string(align));
  p.file.align = align;
  p.file.alignOffset = (size_t)(((at % (long long)align) + (long long)align) % (long long)align);
}

PreparedFile FlashBuilder::Prepare(const LayoutVolume& v, const LayoutFile& f) {
  PreparedFile p;
  p.source = &f;
  if (f.xip && v.embedded) Fail(f.where, "an image in an embedded volume has no flash address to run from");
  if (f.align && f.pe.empty()) Fail(f.where, "align applies to a pe image");
  if (!f.pe.empty()) {
    p.image = LoadImage(f);
    AlignImage(p, f);
  }
  FileSpec& spec = p.file.file;
  spec.name = f.name;
  spec.type = f.type;
  spec.checksumData = f.checksum;
  try {
    spec.data = FileData(f, p.image, p.padImage);
  } catch (const Error& e) {
    std::string m = e.what();
    if (m.rfind("layout:", 0) == 0) throw;
    Fail(f.where, m);
  }
  p.file.top = f.top;
  return p;
}

std::vector<PreparedFile> FlashBuilder::PrepareAll(const LayoutVolume& v) {
  std::vector<PreparedFile> out;
  if (!v.apriori.empty()) {
    std::vector<EFI_GUID> order;
    for (const auto& name : v.apriori) {
      auto g = ResolveGuid(name, spec_.names);
      if (!g) Fail("volume '" + v.name + "' apriori", "'" + name + "' is neither a GUID nor a known name");
      bool inVolume = std::any_of(v.files.begin(), v.files.end(), [&](const LayoutFile& f) { return GuidEqual(f.name, *g); });
      if (!inVolume) Fail("volume '" + v.name + "' apriori", "'" + name + "' is not a file of this volume");
      order.push_back(*g);
    }
    out.push_back({nullptr, {AprioriFile(order)}, {}});
  }
  if (&v == boot_) {
    PreparedFile layout;
    layout.file.file.name = FLASH_LAYOUT_FILE_GUID;
    layout.file.file.type = EFI_FV_FILETYPE_FREEFORM;
    layout.file.file.data = FreeformSection(FLASH_LAYOUT_SECTION_GUID, LayoutTable());
    out.push_back(std::move(layout));
  }
  for (const auto& f : v.files) out.push_back(Prepare(v, f));
  return out;
}

VolumeSpec FlashBuilder::SpecOf(const LayoutVolume& v, const std::vector<PreparedFile>& files) const {
  VolumeSpec s;
  s.erasePolarity = Polarity(v);
  s.size = v.size;
  s.blockSize = v.blockSize;
  s.fvName = v.fvName;
  s.alignment = v.alignment;
  if (v.attributes) s.attributes = *v.attributes;
  for (const auto& f : files) s.files.push_back(f.file);
  return s;
}

// The table lists every listed volume in layout order; before the boot volume's own length
// is known its entry holds 0, which the second pass replaces (the size does not change).
Bytes FlashBuilder::LayoutTable() const {
  Bytes table;
  for (const auto& v : spec_.volumes) {
    if (!v.listed) continue;
    Bytes e(24, 0);
    uint64_t offset = 0, length = 0;
    if (&v == boot_) {
      length = bootLength_;
      offset = spec_.flashSize - bootLength_;
    }
    for (const auto& p : placed_)
      if (p.spec == &v) offset = p.offset, length = p.bytes.size();
    PutU64(e, 0, spec_.flashBase + offset);
    PutU32(e, 8, (uint32_t)offset);
    PutU32(e, 12, (uint32_t)length);
    PutU32(e, 20, v.flags);
    Append(table, e);
  }
  Append(table, Bytes(24, 0));
  return table;
}

void FlashBuilder::Rebase(PlacedVolume& p) {
  for (size_t i = 0; i < p.files.size(); i++) {
    PreparedFile& f = p.files[i];
    if (!f.source || !f.source->xip) continue;
    uint64_t address = spec_.flashBase + p.offset + p.fileOffsets[i] + f.imageOffset;
    try {
      f.file.file.data = FileData(*f.source, RebaseImage(f.image, address), f.padImage);
    } catch (const Error& e) {
      std::string m = e.what();
      if (m.rfind("layout:", 0) == 0) throw;
      Fail(f.source->where, m);
    }
  }
}

// Two passes: the first fixes the size and every file's offset, the second rebases images
// that run in place for the address that gives them (rebasing changes no size).
PlacedVolume FlashBuilder::Place(const LayoutVolume& v) {
  PlacedVolume p;
  p.spec = &v;
  p.files = PrepareAll(v);
  BuiltVolume first;
  try {
    first = BuildVolume(SpecOf(v, p.files));
  } catch (const Error& e) {
    Fail("volume '" + v.name + "'", e.what());
  }
  if (&v == boot_) {
    bootLength_ = first.bytes.size();
    if (bootLength_ > spec_.flashSize)
      Fail("volume '" + v.name + "'", "the boot volume of " + Hex(bootLength_) + " bytes does not fit the " +
                                          Hex(spec_.flashSize) + "-byte flash");
    if (v.offset && *v.offset + bootLength_ != spec_.flashSize)
      Fail("volume '" + v.name + "'", "the boot volume must end at the top of the flash");
    p.offset = spec_.flashSize - bootLength_;
    p.files[v.apriori.empty() ? 0 : 1].file.file.data = FreeformSection(FLASH_LAYOUT_SECTION_GUID, LayoutTable());
  } else {
    p.offset = *v.offset;
    // Checked before rebasing, which would otherwise fail on the address first.
    if (p.offset > spec_.flashSize || first.bytes.size() > spec_.flashSize - p.offset)
      Fail("volume '" + v.name + "'", "[" + Hex(p.offset) + ", +" + Hex(first.bytes.size()) + ") lies outside the " +
                                          Hex(spec_.flashSize) + "-byte flash");
  }
  p.fileOffsets = first.fileOffsets;
  Rebase(p);
  BuiltVolume second = BuildVolume(SpecOf(v, p.files));
  if (second.bytes.size() != first.bytes.size() || second.fileOffsets != first.fileOffsets)
    Fail("volume '" + v.name + "'", "internal: placement changed between passes");
  p.bytes = std::move(second.bytes);
  return p;
}

void FlashBuilder::Describe(const PlacedVolume& p) {
  map_ += "volume " + p.spec->name + " offset " + Hex(p.offset, 8) + " address " + Hex(spec_.flashBase + p.offset, 8) +
          " length " + Hex(p.bytes.size()) + (p.spec == boot_ ? " (boot)" : "") + "\n";
  for (size_t i = 0; i < p.files.size(); i++) {
    const FileSpec& f = p.files[i].file.file;
    map_ += "  file " + Hex(spec_.flashBase + p.offset + p.fileOffsets[i], 8) + " " + GuidText(f.name, spec_.names) +
            " " + FileTypeName(f.type) + " " + Hex(f.data.size() + 24) + "\n";
  }
}

void FlashBuilder::CheckOverlaps() const {
  std::vector<std::tuple<uint64_t, uint64_t, std::string>> spans;
  for (const auto& r : spec_.regions) spans.emplace_back(r.offset, r.size, "region '" + r.name + "'");
  for (const auto& p : placed_) spans.emplace_back(p.offset, p.bytes.size(), "volume '" + p.spec->name + "'");
  std::sort(spans.begin(), spans.end());
  for (size_t i = 0; i < spans.size(); i++) {
    auto& [off, len, what] = spans[i];
    if (off > spec_.flashSize || len > spec_.flashSize - off)
      Fail(what, "[" + Hex(off) + ", " + Hex(off + len) + ") lies outside the " + Hex(spec_.flashSize) + "-byte flash");
    if (i + 1 < spans.size() && off + len > std::get<0>(spans[i + 1]))
      Fail(what, "overlaps " + std::get<2>(spans[i + 1]));
  }
}

FlashResult FlashBuilder::Build() {
  for (const auto& v : spec_.volumes) {
    if (!v.boot) continue;
    if (boot_) Fail("volume '" + v.name + "'", "a second boot volume (the first is '" + boot_->name + "')");
    boot_ = &v;
  }
  if (!boot_) Fail("top level", "no volume has boot = true");
  std::set<std::string> seen;
  for (const auto& v : spec_.volumes)
    if (!seen.insert(v.name).second) Fail("volume '" + v.name + "'", "a second volume of that name");
  for (const auto& v : spec_.volumes)
    if (v.embedded) Embedded(v.name, "volume '" + v.name + "'");  // built even when unused, to check it
  for (const auto& v : spec_.volumes)
    if (!v.embedded && &v != boot_) placed_.push_back(Place(v));
  placed_.push_back(Place(*boot_));
  CheckOverlaps();
  FlashResult out;
  out.image.assign((size_t)spec_.flashSize, spec_.fill);
  for (const auto& r : spec_.regions) {
    std::fill_n(out.image.begin() + (std::ptrdiff_t)r.offset, r.size, r.fill);
    if (r.file.empty() && r.content.empty()) continue;
    Bytes content = r.file.empty() ? r.content : ReadFile(r.file);
    if (content.size() > r.size) Fail("region '" + r.name + "'", r.file + " is larger than the region");
    std::copy(content.begin(), content.end(), out.image.begin() + (std::ptrdiff_t)r.offset);
  }
  for (const auto& r : spec_.regions)
    map_ += "region " + r.name + " offset " + Hex(r.offset, 8) + " address " + Hex(spec_.flashBase + r.offset, 8) +
            " length " + Hex(r.size) + "\n";
  for (const auto& p : placed_) {
    std::copy(p.bytes.begin(), p.bytes.end(), out.image.begin() + (std::ptrdiff_t)p.offset);
    Describe(p);
  }
  out.map = map_;
  out.names = spec_.names;
  return out;
}

}  // namespace

FlashResult BuildFlashFromText(const std::string& toml, const LayoutOptions& options) {
  LayoutSpec spec = ParseLayout(toml, options);
  if (spec.flashSize > (1ull << 32)) Fail("[flash]", "size above 4 GiB");
  return FlashBuilder(spec).Build();
}

FlashResult BuildFlashFromFile(const std::string& path, LayoutOptions options) {
  Bytes text = ReadFile(path);
  if (options.baseDir.empty()) {
    size_t slash = path.rfind('/');
    options.baseDir = slash == std::string::npos ? "." : path.substr(0, slash);
  }
  try {
    return BuildFlashFromText(std::string(text.begin(), text.end()), options);
  } catch (const Error& e) {
    throw Error(path + ": " + e.what());  // so that the message names the file to fix
  }
}

}  // namespace fwimage
