#include "tools/fwimage/lib/layout.h"

#include <algorithm>
#include <set>

#include "pi/flash_layout.h"
#include "tools/fwimage/lib/ffs.h"
#include "tools/fwimage/lib/flash_description.h"
#include "tools/fwimage/lib/layout_prepare.h"
#include "tools/fwimage/lib/layout_spec.h"
#include "tools/fwimage/lib/pe_image.h"
#include "tools/fwimage/lib/section.h"
#include "tools/fwimage/lib/volume.h"

namespace fwimage {

namespace {

using layout_prepare::PreparedFile;

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw Error("layout: " + where + ": " + what);
}

// A volume with a settled position; offset counts from the start of the flash, not from address 0.
// files and fileOffsets run in parallel, and Rebase and Describe index both with the same i. spec
// points into the LayoutSpec, so comparing it also tells which volume this is.
struct PlacedVolume {
  const LayoutVolume* spec;
  uint64_t offset = 0;
  Bytes bytes;
  std::vector<size_t> fileOffsets;
  std::vector<PreparedFile> files;
};

// The PEI core walks FFS2 volumes only.
bool PeiDispatched(const LayoutVolume& v) {
  // The boot volume counts whatever its flags say. FV_PUBLISH_FOR_DXE alone does not count, so
  // such a volume may use FFS3.
  return v.boot || (v.flags & (FV_PUBLISH_PRE_MEMORY | FV_PUBLISH_POST_MEMORY | FV_COPY_TO_MEMORY));
}

class FlashBuilder {
 public:
  explicit FlashBuilder(const LayoutSpec& spec) : spec_(spec) {}

  FlashResult Build();

 private:
  bool Polarity(const LayoutVolume& v) const { return v.erasePolarity.value_or(spec_.erasePolarity); }
  const LayoutVolume& Named(const std::string& name, const std::string& where) const;
  const Bytes& Embedded(const std::string& name, const std::string& where);
  std::vector<PreparedFile> PrepareAll(const LayoutVolume& v);
  VolumeSpec SpecOf(const LayoutVolume& v, const std::vector<PreparedFile>& files) const;
  BuiltVolume Build(const LayoutVolume& v, const std::vector<PreparedFile>& files) const;
  void CheckPlacement(const PlacedVolume& p) const;
  PlacedVolume Place(const LayoutVolume& v);
  void Rebase(PlacedVolume& p);
  Bytes LayoutTable() const;
  Bytes LayoutFileData() const;
  std::string Description() const;
  void Describe(const PlacedVolume& p);
  void CheckOverlaps() const;

  // Held by reference, and volumes are recognised by their address in it, so the spec must outlive
  // the builder and its volume list must not change meanwhile.
  const LayoutSpec& spec_;
  // Finished embedded volumes by name. Inserting into a std::map leaves references to other
  // entries valid, which callers of Embedded depend on.
  std::map<std::string, Bytes> embedded_;
  // Names of the embedded volumes now under construction, from the outermost to the innermost.
  std::set<std::string> building_;
  // Filled in build order with the boot volume last; LayoutTable reads it while it is still
  // growing.
  std::vector<PlacedVolume> placed_;
  const LayoutVolume* boot_ = nullptr;
  // Stays 0 until the boot volume's first pass has fixed its size.
  uint64_t bootLength_ = 0;
  std::string map_;
};

// Build refuses duplicate names before anything calls this, so the first match is the only one.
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
  // insert reports false for a name already under construction. If A holds B and B holds A, the
  // request for A made while preparing B stops here instead of recursing without end.
  if (!building_.insert(name).second) Fail(where, "volume '" + name + "' contains itself");
  std::vector<PreparedFile> files = PrepareAll(v);
  Bytes bytes = Build(v, files).bytes;
  building_.erase(name);
  return embedded_[name] = std::move(bytes);
}

// The files the builder adds take names no file of the layout may have.
void CheckBuilderNames(const LayoutVolume& v, bool boot) {
  for (const auto& f : v.files) {
    if (!v.apriori.empty() && GuidEqual(f.name, gPeiAprioriFileNameGuid))
      Fail(f.where, "has the GUID of the a priori file the builder makes from 'apriori'");
    if (boot && GuidEqual(f.name, FLASH_LAYOUT_FILE_GUID))
      Fail(f.where, "has the GUID of the flash layout file the builder puts in the boot volume");
  }
}

std::vector<PreparedFile> FlashBuilder::PrepareAll(const LayoutVolume& v) {
  std::vector<PreparedFile> out;
  CheckBuilderNames(v, &v == boot_);
  if (!v.apriori.empty()) {
    std::vector<EFI_GUID> order;
    for (const auto& name : v.apriori) {
      auto g = ResolveGuid(name, spec_.names);
      if (!g) Fail("volume '" + v.name + "' apriori", "'" + name + "' is neither a GUID nor a known name");
      bool inVolume = std::any_of(v.files.begin(), v.files.end(), [&](const LayoutFile& f) { return GuidEqual(f.name, *g); });
      if (!inVolume) Fail("volume '" + v.name + "' apriori", "'" + name + "' is not a file of this volume");
      order.push_back(*g);
    }
    PreparedFile apriori;
    apriori.file.file = AprioriFile(order);
    out.push_back(std::move(apriori));
  }
  if (&v == boot_) {
    PreparedFile layout;
    layout.file.file.name = FLASH_LAYOUT_FILE_GUID;
    layout.file.file.type = EFI_FV_FILETYPE_FREEFORM;
    layout.file.file.data = LayoutFileData();
    out.push_back(std::move(layout));
  }
  for (const auto& f : v.files)
    out.push_back(layout_prepare::Prepare(v, f, f.fv ? &Embedded(*f.fv, f.where) : nullptr, spec_.names));
  return out;
}

// The volume's alignment covers what its files need: stated when the layout leaves it open,
// refused when the layout states less.
uint32_t VolumeAlignmentFor(const LayoutVolume& v, const std::vector<PreparedFile>& files) {
  // Files needing 16, 4096 and 32 give 4096: an open alignment becomes 4096, a stated 65536 is
  // kept, and a stated 1024 is refused. Of several files with the same need, the first is named.
  uint32_t need = 16;
  std::string needer;
  for (const auto& f : files)
    if (f.file.align > need) need = (uint32_t)f.file.align, needer = f.source ? f.source->where : "";
  if (v.alignment && *v.alignment < need)
    Fail("volume '" + v.name + "'", "alignment " + Hex(*v.alignment) + " is below the " + Hex(need) + " that " + needer + " needs");
  return v.alignment.value_or(need);
}

// The GUID, when given, comes before the file's bytes, so a GUID entry with a 10-byte file carries
// 26 bytes.
std::vector<ExtEntry> ExtEntriesOf(const LayoutVolume& v) {
  std::vector<ExtEntry> out;
  for (const auto& e : v.extEntries) {
    ExtEntry x;
    x.type = e.type;
    if (e.guid) x.data = GuidBytes(*e.guid);
    if (!e.data.empty()) Append(x.data, ReadFile(e.data));
    out.push_back(std::move(x));
  }
  return out;
}

VolumeSpec FlashBuilder::SpecOf(const LayoutVolume& v, const std::vector<PreparedFile>& files) const {
  VolumeSpec s;
  s.erasePolarity = Polarity(v);
  s.size = v.size;
  s.blockSize = v.blockSize;
  s.blockMap = v.blocks;
  s.fvName = v.fvName;
  s.extEntries = ExtEntriesOf(v);
  s.alignment = VolumeAlignmentFor(v, files);
  if (v.attributes) s.attributes = *v.attributes;
  const LayoutFile* large = nullptr;
  for (const auto& f : files) {
    s.files.push_back(f.file);
    // Only the first file that needs FFS3 is kept, for the error message below.
    if (f.ffs3 && !large) large = f.source;
  }
  if (large && PeiDispatched(v))
    Fail("volume '" + v.name + "'", "the PEI core reads FFS2 only, and " + large->where +
                                        " holds content above 16 MiB (FFS3); put it in a volume for the later phases");
  // FFS3 can come from a file's content or from the layout's file_system, so both ways are held
  // against the PEI rule.
  if (v.ffs3 && PeiDispatched(v)) Fail("volume '" + v.name + "'", "the PEI core reads FFS2 only; this volume is dispatched by it");
  if (large || v.ffs3) s.fileSystem = kFirmwareFileSystem3Guid;
  return s;
}

BuiltVolume FlashBuilder::Build(const LayoutVolume& v, const std::vector<PreparedFile>& files) const {
  try {
    return BuildVolume(SpecOf(v, files));
  } catch (const Error& e) {
    std::string m = e.what();
    // SpecOf runs inside this try and its messages already name the place; passing them on
    // unchanged avoids a second prefix.
    if (m.rfind("layout:", 0) == 0) throw;
    Fail("volume '" + v.name + "'", m);
  }
}

// The table lists every listed volume in layout order; before the boot volume's own length
// is known its entry holds 0, which the second pass replaces (the size does not change).
Bytes FlashBuilder::LayoutTable() const {
  // Entries are 24 bytes: address at 0, offset at 8, length at 12, flags at 20, and bytes 16 to 19
  // stay zero. An all-zero entry closes the table, so two listed volumes take 72 bytes in either
  // pass.
  Bytes table;
  for (const auto& v : spec_.volumes) {
    if (!v.listed) continue;
    Bytes e(24, 0);
    uint64_t offset = 0, length = 0;
    // The boot volume is not yet in placed_ when its own table is written, so its position follows
    // from its length: 0x80000 bytes in a 16 MiB flash give offset 0xF80000.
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

// What the layout names, for inspect and map (flash_description.h). Like the table, it is
// written twice, the boot volume's own entry filled in the second time without a change of
// length (offsets and sizes are written with fixed widths).
std::string FlashBuilder::Description() const {
  FlashDescription d;
  for (const auto& v : spec_.volumes) {
    if (v.embedded) {
      if (v.fvName) d.embedded.push_back({*v.fvName, v.name});
      continue;
    }
    bool boot = &v == boot_ && bootLength_;
    uint64_t offset = boot ? spec_.flashSize - bootLength_ : v.offset.value_or(0), length = boot ? bootLength_ : 0;
    for (const auto& p : placed_)
      if (p.spec == &v) offset = p.offset, length = p.bytes.size();
    d.volumes.push_back({offset, length, v.name});
  }
  for (const auto& v : spec_.volumes)
    for (const auto& f : v.files) {
      bool known = std::any_of(d.files.begin(), d.files.end(), [&](const DescribedFile& x) { return GuidEqual(x.name, f.name); });
      if (!f.label.empty() && !known) d.files.push_back({f.name, f.label});
    }
  for (const auto& r : spec_.regions) {
    if (r.nvramBlocks) d.nvram.push_back({r.offset, r.nvramBlocks, r.nvramBlockSize, r.name});
    else d.regions.push_back({r.offset, r.size, r.name});
  }
  return FormatFlashDescription(d);
}

// The table first, where the firmware reads it (at FLASH_LAYOUT_TABLE_OFFSET), then the
// description.
Bytes FlashBuilder::LayoutFileData() const {
  std::string text = Description();
  return SectionStream({FreeformSection(FLASH_LAYOUT_SECTION_GUID, LayoutTable()),
                        FreeformSection(kFlashDescriptionGuid, Bytes(text.begin(), text.end()))});
}

void FlashBuilder::Rebase(PlacedVolume& p) {
  for (size_t i = 0; i < p.files.size(); i++) {
    PreparedFile& f = p.files[i];
    if (!f.source || !f.source->xip) continue;
    // With the flash at 0xFF000000, a volume at 0x100000, a file at 0x1000 and an image 0x20 into
    // the file, the address is 0xFF101020.
    uint64_t address = spec_.flashBase + p.offset + p.fileOffsets[i] + f.ImageOffset();
    layout_prepare::Rebase(f, address, spec_.names);
  }
}

// A volume must sit on its own alignment: it is what its files' alignment counts from.
void FlashBuilder::CheckPlacement(const PlacedVolume& p) const {
  uint32_t align = layout_prepare::VolumeAlignment(p.bytes);
  // The address is tested, not the flash offset, so the base counts too: 0xFFF10000 fails an
  // alignment of 0x20000.
  uint64_t address = spec_.flashBase + p.offset;
  if (address % align == 0) return;
  // Stays empty when no file needs this much, as when the layout itself states a larger alignment.
  std::string needer;
  for (const auto& f : p.files)
    if (f.source && f.file.align == align) needer = " (" + f.source->where + " needs it)";
  Fail("volume '" + p.spec->name + "'", "placed at " + Hex(address, 8) + ", which is not a multiple of its alignment " +
                                            Hex(align) + needer);
}

// Two passes: the first fixes the size and every file's offset, the second rebases images
// that run in place for the address that gives them (rebasing changes no size).
PlacedVolume FlashBuilder::Place(const LayoutVolume& v) {
  PlacedVolume p;
  p.spec = &v;
  p.files = PrepareAll(v);
  BuiltVolume first = Build(v, p.files);
  if (&v == boot_) {
    bootLength_ = first.bytes.size();
    if (bootLength_ > spec_.flashSize)
      Fail("volume '" + v.name + "'", "the boot volume of " + Hex(bootLength_) + " bytes does not fit the " +
                                          Hex(spec_.flashSize) + "-byte flash");
    if (v.offset && *v.offset + bootLength_ != spec_.flashSize)
      Fail("volume '" + v.name + "'", "the boot volume must end at the top of the flash");
    p.offset = spec_.flashSize - bootLength_;
    p.files[v.apriori.empty() ? 0 : 1].file.file.data = LayoutFileData();
  } else {
    p.offset = *v.offset;
    // Checked before rebasing, which would otherwise fail on the address first.
    if (p.offset > spec_.flashSize || first.bytes.size() > spec_.flashSize - p.offset)
      Fail("volume '" + v.name + "'", "[" + Hex(p.offset) + ", +" + Hex(first.bytes.size()) + ") lies outside the " +
                                          Hex(spec_.flashSize) + "-byte flash");
  }
  p.fileOffsets = first.fileOffsets;
  p.bytes = first.bytes;
  CheckPlacement(p);
  Rebase(p);
  BuiltVolume second = Build(v, p.files);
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
  // After sorting by offset, comparing neighbours is enough: if each span ends at or before the
  // next one's start, it also ends before all later ones. Spans may touch, so [0, 0x1000) followed
  // by one at 0x1000 passes.
  std::sort(spans.begin(), spans.end());
  for (size_t i = 0; i < spans.size(); i++) {
    auto& [off, len, what] = spans[i];
    // Subtracting instead of adding keeps a huge length from wrapping past the test, and lets the
    // sum below be formed without overflow.
    if (off > spec_.flashSize || len > spec_.flashSize - off)
      Fail(what, "[" + Hex(off) + ", " + Hex(off + len) + ") lies outside the " + Hex(spec_.flashSize) + "-byte flash");
    if (i + 1 < spans.size() && off + len > std::get<0>(spans[i + 1]))
      Fail(what, "overlaps " + std::get<2>(spans[i + 1]));
  }
}

FlashResult FlashBuilder::Build() {
  // boot_ has to be known before any volume is prepared, because PrepareAll and LayoutTable
  // compare against it.
  for (const auto& v : spec_.volumes) {
    if (!v.boot) continue;
    if (boot_) Fail("volume '" + v.name + "'", "a second boot volume (the first is '" + boot_->name + "')");
    boot_ = &v;
  }
  if (!boot_) Fail("top level", "no volume has boot = true");
  // Embedded volumes are cached and looked up by name, so names must be unique before the first
  // one is built.
  std::set<std::string> seen;
  for (const auto& v : spec_.volumes)
    if (!seen.insert(v.name).second) Fail("volume '" + v.name + "'", "a second volume of that name");
  for (const auto& v : spec_.volumes)
    if (v.embedded) Embedded(v.name, "volume '" + v.name + "'");  // built even when unused, to check it
  for (const auto& v : spec_.volumes)
    if (!v.embedded && &v != boot_) placed_.push_back(Place(v));
  placed_.push_back(Place(*boot_));
  // The fills and copies below do not check their target range themselves; they rely on this
  // having passed.
  CheckOverlaps();
  FlashResult out;
  out.image.assign((size_t)spec_.flashSize, spec_.fill);
  for (const auto& r : spec_.regions) {
    // Content shorter than its region leaves the rest at the region's fill: 0x300 bytes in a
    // 0x1000-byte region are followed by 0xD00 fill bytes.
    std::fill_n(out.image.begin() + (std::ptrdiff_t)r.offset, r.size, r.fill);
    if (r.file.empty() && r.content.empty()) continue;
    // A file takes precedence over content held in memory.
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
  // "boards/a/flash.toml" gives "boards/a", and a bare file name gives the current directory.
  // options is a copy, so the caller's stays as it was.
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
