// fwimage's subcommands: each reads its inputs, calls the image library, writes its output.
#include "tools/fwimage/commands.h"

#include <algorithm>
#include <iostream>

#include "tools/fwimage/lib/ffs.h"
#include "tools/fwimage/lib/flash_map.h"
#include "tools/fwimage/lib/flash_model.h"
#include "tools/fwimage/lib/inspect.h"
#include "tools/fwimage/lib/inspect_image.h"
#include "tools/fwimage/lib/inspect_nvram.h"
#include "tools/fwimage/lib/layout.h"
#include "tools/fwimage/lib/pe_image.h"
#include "tools/fwimage/lib/section.h"
#include "tools/fwimage/lib/signing.h"
#include "tools/fwimage/lib/volume.h"

namespace fwimage::cli {

namespace {

// Reads a whole string as an unsigned number whose prefix picks the base: 0x10 is 16 and 010 is 8.
// Trailing text is an error, as in 16k, where only two of three characters are used. The minus
// sign needs its own test because stoull accepts -1 and wraps it to a huge value.
uint64_t Number(const std::string& text, const char* what) {
  size_t used = 0;
  uint64_t v = 0;
  try {
    v = std::stoull(text, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty() || text[0] == '-') throw Error(std::string(what) + ": not a number: '" + text + "'");
  return v;
}

EFI_GUID NamedGuid(const std::string& text) {
  auto g = ResolveGuid(text);
  if (!g) throw Error("not a GUID or known name: '" + text + "'");
  return *g;
}

// Built files go back into specs so the volume builder can lay them out.
FileSpec FileSpecOf(const Bytes& f, const std::string& path) {
  // The fields read below all lie in the first 24 bytes, so this check must come before them.
  if (f.size() < 24) throw Error(path + ": not an FFS file");
  FileSpec s;
  s.name = GuidAt(f, 0);
  s.type = f[18];
  // The checksum bit travels in checksumData instead, so the two cannot disagree in the spec.
  s.attributes = (uint8_t)(f[19] & ~FFS_ATTRIB_CHECKSUM);
  s.checksumData = f[19] & FFS_ATTRIB_CHECKSUM;
  // The size field has three bytes; the mask drops the fourth one read, which is the file's state.
  uint32_t size = U32At(f, 20) & 0xFFFFFF;
  // The field may be smaller than the input, and bytes after it are left out: a size of 100 in a
  // 104-byte input gives 76 bytes of data.
  if (size < 24 || size > f.size()) throw Error(path + ": file size field " + std::to_string(size) + " does not match");
  s.data = Slice(f, 24, size - 24);
  return s;
}

// A store given alone: its records and their damage, as for a flash image.
std::string FormatProblems(const std::vector<Problem>& problems) {
  // Gives an empty string when there are no problems, so callers can print the result without a
  // test.
  std::string out = problems.empty() ? "" : "problems:\n";
  for (const auto& p : problems) out += "  @" + Hex(p.offset, 8) + " " + p.message + "\n";
  return out;
}

InspectOptions InspectOptionsOf(const Options& o) {
  InspectOptions options;
  // Capped before the cast, so on a host with a 32-bit size_t a large limit becomes the maximum
  // instead of losing its high bits. Without the option the default budget stays.
  if (!o.expandLimit.empty()) options.expandBudget = (size_t)std::min<uint64_t>(Number(o.expandLimit, "--expand-limit"), SIZE_MAX);
  return options;
}

int InspectStoreAlone(const Bytes& image) {
  NvramInspection store = InspectNvram(image);
  std::cout << store.text << FormatProblems(store.problems);
  // Exit code 3 tells a script that the input was read but has problems; Inspect uses the same
  // code.
  return store.problems.empty() ? 0 : 3;
}

}  // namespace

int Flash(const Options& o) {
  LayoutOptions lo;
  for (const auto& d : o.defines) {
    // Only the first equals sign splits, so A=B=C defines A as B=C, and A= defines it as empty. A
    // name given twice keeps its last value.
    size_t eq = d.find('=');
    if (eq == std::string::npos || eq == 0) throw Error("-D expects NAME=VALUE, got '" + d + "'");
    lo.defines[d.substr(0, eq)] = d.substr(eq + 1);
  }
  // Built before anything is written, so a layout that throws leaves both output files as they
  // were.
  FlashResult r = BuildFlashFromFile(o.layout, lo);
  WriteFile(o.output, r.image);
  if (!o.map.empty()) WriteFile(o.map, Bytes(r.map.begin(), r.map.end()));
  return 0;
}

int Te(const Options& o) {
  WriteFile(o.output, ConvertToTe(ReadFile(o.input)));
  return 0;
}

// A PE given a base by hand is held to its SectionAlignment, where the loader places it;
// a TE image states none.
int Rebase(const Options& o) {
  Bytes image = ReadFile(o.input);
  uint64_t base = Number(o.base, "--base");
  auto info = ReadImageInfo(image);
  // The zero test comes first because the remainder would divide by zero. A base of 0x1800 against
  // an alignment of 0x1000 leaves 0x800 and is refused. An input whose headers give no info goes
  // on to RebaseImage unchecked.
  if (info && !info->te && (!info->sectionAlignment || base % info->sectionAlignment))
    throw Error("rebase: --base " + Hex(base) + " is not a multiple of the image's SectionAlignment " + Hex(info->sectionAlignment));
  WriteFile(o.output, RebaseImage(image, base));
  return 0;
}

int MakeSection(const Options& o) {
  const std::string& t = o.type;
  // These types take their content from the text option, so no input file is opened for them.
  bool textOnly = t == "depex" || t == "dxe-depex" || t == "ui" || t == "version";
  Bytes in = textOnly ? Bytes() : ReadFile(o.input);
  PositionBits form = o.positionBits == 5 ? PositionBits::Five : PositionBits::Four;
  uint16_t attributes = (uint16_t)o.attributes;
  Bytes out;
  // The crc32 type uses the attributes only if they were given, so an explicit 0 is kept apart
  // from the default; guid passes them on as they stand.
  if (t == "raw") out = RawSection(in);
  else if (t == "pe32") out = Pe32Section(in);
  else if (t == "te") out = TeSection(in);
  else if (t == "fv") out = FvImageSection(in);
  else if (t == "freeform") out = FreeformSection(NamedGuid(o.guid), in);
  else if (t == "compress") out = CompressionSection(in, (uint8_t)o.compression, form);
  else if (t == "guid") out = GuidDefinedSection(NamedGuid(o.guid), in, attributes);
  else if (t == "signed") out = SignedSection(in, o.key);
  else if (t == "crc32") out = Crc32Section(in, o.attributesSet ? attributes : EFI_GUIDED_SECTION_AUTH_STATUS_VALID);
  else if (t == "depex") out = DepexSectionFromText(o.text);
  else if (t == "dxe-depex") out = DxeDepexSectionFromText(o.text);
  else if (t == "ui") out = UserInterfaceSection(o.text);
  else if (t == "version") out = VersionSection((uint16_t)o.build, o.text);
  else throw Error("unknown section type '" + t + "'");
  WriteFile(o.output, out);
  return 0;
}

int MakeFile(const Options& o) {
  FileSpec s;
  s.name = NamedGuid(o.name);
  auto type = FileTypeFromName(o.fileType);
  if (!type) throw Error("unknown file type '" + o.fileType + "'");
  s.type = *type;
  s.checksumData = !o.noChecksum;
  if (o.fixed) s.attributes |= FFS_ATTRIB_FIXED;
  // The first test refuses values that are not powers of two: 24 & 23 is 16, while 8 & 7 is 0. The
  // second refuses powers of two that the attribute encoding would turn into another value.
  if (o.align & (o.align - 1) || StatedAlignment(o.align) != o.align)
    throw Error("--align " + std::to_string(o.align) + " is not an alignment a file's attributes state");
  s.attributes |= AlignmentAttributes(o.align);
  if (s.type == EFI_FV_FILETYPE_FFS_PAD && !o.inputs.empty()) throw Error("ffs: a pad file carries no content; give no -i");
  std::vector<Bytes> sections;
  bool encapsulated = false;
  for (const auto& path : o.inputs) {
    sections.push_back(ReadFile(path));
    // The section type is the fourth byte of its header; an input too short to have one counts as
    // type 0.
    uint8_t type = sections.back().size() >= 4 ? sections.back()[3] : 0;
    if (s.type != EFI_FV_FILETYPE_RAW && encapsulated && IsDependencySection(type))
      throw Error("ffs: " + path + " is a dependency section after an encapsulation section; put it first, where a "
                  "section search sees it before it opens the encapsulation");
    // Set after the check, so it tells only of the inputs before the current one, and it stays set
    // for all later ones.
    encapsulated |= IsEncapsulationSection(type);
  }
  // A raw file takes its bytes as they are, or none without an input; other types have their
  // sections joined into a stream.
  s.data = s.type == EFI_FV_FILETYPE_RAW ? (sections.empty() ? Bytes() : sections[0]) : SectionStream(sections);
  WriteFile(o.output, BuildFile(s, o.polarity == 1));
  return 0;
}

int MakeVolume(const Options& o) {
  VolumeSpec v;
  v.erasePolarity = o.polarity == 1;
  v.size = Number(o.size, "--size");
  uint64_t blockSize = Number(o.blockSize, "--block-size");
  // Checked before the cast, which would turn 0x100000000 into a block size of 0.
  if (blockSize > 0xFFFFFFFFu) throw Error("--block-size: " + o.blockSize + " does not fit the 32-bit block map");
  v.blockSize = (uint32_t)blockSize;
  if (!o.fvName.empty()) v.fvName = NamedGuid(o.fvName);
  for (const auto& path : o.inputs) {
    // A file's data-alignment attribute is kept by placing its data on that alignment.
    VolumeFile f{FileSpecOf(ReadFile(path), path)};
    f.align = AlignmentOfAttributes(f.file.attributes);
    // Only the remainder matters: with a 24-byte header and an alignment of 16, byte 24 of the
    // file is aligned exactly when byte 8 is.
    f.alignOffset = f.align > 1 ? kFileHeaderSize % f.align : 0;
    // The volume must be aligned at least as strictly as its strictest file, or offsets inside it
    // would not hold as addresses.
    v.alignment = std::max<uint32_t>(v.alignment, (uint32_t)f.align);
    v.files.push_back(f);
  }
  WriteFile(o.output, Volume(v));
  return 0;
}

// A flash (or a volume) as the flash model reads it; an image on its own as its headers say.
int Inspect(const Options& o) {
  Bytes image = ReadFile(o.input);
  // Tried before the flash model, so a store on its own gets the store report alone.
  if (IsNvramStoreAlone(image)) return InspectStoreAlone(image);
  FlashModel m = ReadFlash(image, InspectOptionsOf(o));
  // A store of another geometry on its own, found by its block map.
  if (m.tree.volumes.empty() && m.store && m.store->offset == 0 && m.store->geometry.Size() == image.size()) {
    NvramInspection store = InspectNvramAt(image, 0, m.store->geometry);
    std::cout << store.text << FormatProblems(store.problems);
    return store.problems.empty() ? 0 : 3;
  }
  if (m.tree.volumes.empty() && ReadImageInfo(image)) {
    std::string text = FormatImage(image);
    std::cout << text;
    // FormatImage returns only text, so the exit code comes from finding its problems heading at
    // the start of a line. A change to that heading must be made here too.
    return text.find("\nproblems:\n") == std::string::npos ? 0 : 3;
  }
  // Addresses mean something in a flash the layout builder made, which ends at 4 GiB.
  std::cout << FormatTree(m.tree, {}, m.tableFound ? std::optional<uint64_t>(m.base) : std::nullopt, LabelsOf(m));
  if (!m.store) return m.tree.problems.empty() ? 0 : 3;
  NvramInspection store = InspectNvramAt(image, m.store->offset, m.store->geometry);
  std::cout << "nvram store found by " << m.store->foundBy << "\n" << store.text << FormatProblems(store.problems);
  // Damage in either the volumes or the store is enough for exit code 3.
  return m.tree.problems.empty() && store.problems.empty() ? 0 : 3;
}

int Map(const Options& o) {
  // Takes the same expansion limit as Inspect, so both read an image under the same budget.
  std::string svg = FlashMapSvg(ReadFile(o.input), {}, InspectOptionsOf(o));
  WriteFile(o.output, Bytes(svg.begin(), svg.end()));
  return 0;
}

}  // namespace fwimage::cli
