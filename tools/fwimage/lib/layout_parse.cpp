// The layout description's top level, regions and volumes (files: layout_parse_file.cpp).
#include <map>

#include "pi/flash_layout.h"
#include "tools/fwimage/lib/ffs.h"
#include "tools/fwimage/lib/layout_table.h"
#include "tools/fwimage/lib/nvram_layout.h"

namespace fwimage {

// Turns layout text into a LayoutSpec, stopping at the first bad value with a message that names
// its place. ParseLayout reads [flash] first because regions fall back on its fill, then [guids],
// whose names the volumes and files look up through spec.names. Each volume table goes through
// ParseVolume, which hands its file tables to ParseFile. Labels are added once the volumes are in,
// and signing comes last, as it matches files to volumes by name. ExpandPath serves the file and
// signing parsers too, and opt supplies path variables and the size limit.
std::string layout_parse::ExpandPath(const std::string& text, const std::string& where, const LayoutOptions& opt) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    // Only the pair ${ starts a variable; a lone $ is copied like any other character. At the last
    // position the compare sees a single character and so cannot match.
    if (text.compare(i, 2, "${") != 0) {
      out += text[i];
      continue;
    }
    size_t close = text.find('}', i);
    if (close == std::string::npos) Fail(where, "unclosed ${ in '" + text + "'");
    std::string var = text.substr(i + 2, close - i - 2);
    auto it = opt.defines.find(var);
    if (it == opt.defines.end()) Fail(where, "${" + var + "} is not defined (pass -D " + var + "=...)");
    out += it->second;
    // The loop's own step then moves past the brace. The value was appended without being scanned
    // again, so a ${ inside a define stays literal.
    i = close;
  }
  if (out.empty()) Fail(where, "empty path");
  // Tested after expansion, so a variable may supply the leading slash. With baseDir "/w",
  // "b/x.efi" becomes "/w/b/x.efi", while "/b/x.efi" stays as it is.
  if (out[0] != '/' && !opt.baseDir.empty()) out = opt.baseDir + "/" + out;
  return out;
}

// Resolves against the names gathered so far, so what a caller may refer to depends on when it
// runs. The dereference relies on Fail not returning.
EFI_GUID layout_parse::Guid(const Table& t, const std::string& text, const GuidNames& names) {
  auto g = ResolveGuid(text, names);
  if (!g) Fail(t.where(), "'" + text + "' is neither a GUID nor a known name");
  return *g;
}

namespace {

using namespace layout_parse;

// Flags come as one integer, taken bit for bit, or as a list of names that are ORed together. An
// absent key and an empty list both give 0, and a repeated name changes nothing.
uint32_t Flags(const Table& t, const toml::table& raw) {
  const toml::node* n = raw.get("flags");
  if (!n) return 0;
  if (n->is_integer()) return (uint32_t)*t.Bounded<uint32_t>("flags", 0xFFFFFFFF);
  static const std::pair<const char*, uint32_t> kNames[] = {
      {"PUBLISH_PRE_MEMORY", FV_PUBLISH_PRE_MEMORY}, {"PUBLISH_POST_MEMORY", FV_PUBLISH_POST_MEMORY},
      {"PUBLISH_FOR_DXE", FV_PUBLISH_FOR_DXE},       {"COPY_TO_MEMORY", FV_COPY_TO_MEMORY},
      {"NO_RECOVERY_ON_ERROR", FV_NO_RECOVERY_ON_ERROR}, {"PUBLISH_NESTED", FV_PUBLISH_NESTED}};
  uint32_t flags = 0;
  for (const std::string& name : t.StrList("flags")) {
    bool found = false;
    for (const auto& [n2, v] : kNames)
      if (name == n2 || name == std::string("FV_") + n2) flags |= v, found = true;
    if (!found) Fail(t.where(), "unknown flag '" + name + "'");
  }
  return flags;
}

// blocks = [[count, length], ...]
std::vector<std::pair<uint32_t, uint32_t>> Blocks(const Table& t, const toml::table& raw) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  const toml::node* n = raw.get("blocks");
  // The empty list tells ParseVolumeForm that no block map was given, so block_size may be used.
  if (!n) return out;
  const char* form = "blocks must be an array of [count, length] pairs of 32-bit integers";
  if (!n->is_array()) Fail(t.where(), form);
  for (const auto& e : *n->as_array()) {
    const toml::array* pair = e.as_array();
    if (!pair || pair->size() != 2) Fail(t.where(), form);
    auto count = pair->get(0)->value<int64_t>(), length = pair->get(1)->value<int64_t>();
    // Both numbers must lie in 1 to 0xFFFFFFFF, tested while still 64-bit so that the casts below
    // lose nothing. [16, 4096] passes and describes 16 blocks of 4 KiB, 64 KiB in all.
    if (!count || !length || *count <= 0 || *length <= 0 || *count > 0xFFFFFFFFll || *length > 0xFFFFFFFFll)
      Fail(t.where(), form);
    out.push_back({(uint32_t)*count, (uint32_t)*length});
  }
  return out;
}

// [[volume.ext_entry]]: type = "GUID" (guid, data), "USED_SIZE" (filled in), or a number (data).
std::vector<LayoutExtEntry> ExtEntries(const Table& v, const LayoutSpec& spec, const LayoutOptions& opt) {
  std::vector<LayoutExtEntry> out;
  const toml::array* list = v.Tables("ext_entry", "volume.ext_entry");
  if (!list) return out;
  for (size_t i = 0; i < list->size(); i++) {
    Table t(*list->get(i)->as_table(), v.where() + " ext_entry " + std::to_string(i), {"type", "guid", "data"});
    LayoutExtEntry e;
    // The raw node is examined because type may be a string or a number, and the two are read in
    // different ways.
    const toml::node* type = list->get(i)->as_table()->get("type");
    if (type && type->is_string()) {
      std::string name = *type->value<std::string>();
      if (name == "GUID") e.type = 0x0002;
      else if (name == "USED_SIZE") e.type = 0x0003;
      else Fail(t.where(), "unknown entry type '" + name + "' (GUID, USED_SIZE or a number)");
    } else {
      auto code = t.Bounded<uint16_t>("type", 0xFFFF);
      if (!code) Fail(t.where(), "missing type");
      e.type = *code;
    }
    if (auto g = t.Str("guid")) e.guid = Guid(t, *g, spec.names);
    if (auto p = t.Str("data")) e.data = ExpandPath(*p, t.where(), opt);
    // These rules test the code and not its spelling: type = 2 needs a guid just as "GUID" does,
    // and type = 3 refuses data just as "USED_SIZE" does.
    if (e.type == 0x0002 && !e.guid) Fail(t.where(), "a GUID entry needs guid (its FormatType)");
    if (e.type != 0x0002 && e.guid) Fail(t.where(), "guid belongs to GUID entries");
    if (e.type == 0x0003 && !e.data.empty()) Fail(t.where(), "a USED_SIZE entry is filled in by the builder");
    out.push_back(e);
  }
  return out;
}

void ParseVolumeForm(const Table& t, LayoutVolume& v, const LayoutSpec& spec, const LayoutOptions& opt,
                     const toml::table& raw) {
  v.blocks = Blocks(t, raw);
  // Presence of the key is what counts, since ParseVolume later gives blockSize its default of
  // 0x1000 even when a block map is used.
  if (!v.blocks.empty() && t.Has("block_size")) Fail(t.where(), "give either block_size or blocks");
  v.extEntries = ExtEntries(t, spec, opt);
  std::string fs = t.Str("file_system").value_or("FFS2");
  if (fs != "FFS2" && fs != "FFS3") Fail(t.where(), "file_system must be \"FFS2\" or \"FFS3\"");
  v.ffs3 = fs == "FFS3";
}

// A volume holds one file of each name: readers find a file by its GUID, and the second
// would never be found.
void CheckNamesUnique(const LayoutVolume& v) {
  // Each file is compared with those before it, so the later of two is reported and the message
  // points back to the earlier. Another volume may hold the same GUID.
  for (size_t i = 0; i < v.files.size(); i++)
    for (size_t j = 0; j < i; j++)
      if (GuidEqual(v.files[i].name, v.files[j].name))
        Fail(v.files[i].where, "has the GUID " + FormatGuid(v.files[i].name) + " of " + v.files[j].where +
                                   "; a volume holds one file of each name");
}

// Labels name files in depex, apriori lists and inspect: each names one file, and none
// gives a [guids] name a second meaning.
void AddLabels(LayoutSpec& spec) {
  std::map<std::string, const LayoutFile*> labelled;
  for (const auto& v : spec.volumes)
    for (const auto& file : v.files) {
      if (file.label.empty()) continue;
      // emplace leaves an existing entry alone, so the map keeps the first file with the label. A
      // second file may share it if the GUID is the same, as when one module sits in two volumes.
      // The stored pointers stay valid because the loop does not change spec.volumes.
      auto [it, fresh] = labelled.emplace(file.label, &file);
      if (!fresh && !GuidEqual(it->second->name, file.name))
        Fail(file.where, "label '" + file.label + "' is already that of " + it->second->where);
      auto known = spec.names.find(file.label);
      // Only the first use of a label is held against spec.names, because the label itself is
      // entered there just below. A label equal to a [guids] name passes when both stand for the
      // same GUID.
      if (fresh && known != spec.names.end() && !GuidEqual(known->second, file.name))
        Fail(file.where, "label '" + file.label + "' is already a name in [guids], for " + FormatGuid(known->second));
      spec.names[file.label] = file.name;
    }
}

LayoutVolume ParseVolume(const toml::table& raw, size_t index, const LayoutSpec& spec, const LayoutOptions& opt) {
  std::string where = "volume " + std::to_string(index);
  // Read straight from the raw table, before Table exists, so that errors from here on can name
  // the volume. Without a string name the index remains, as in "volume 0".
  if (auto n = raw.get("name"); n && n->is_string()) where = "volume '" + *n->value<std::string>() + "'";
  Table t(raw, where, {"name", "offset", "size", "block_size", "blocks", "alignment", "attributes", "fv_name",
                       "erase_polarity", "boot", "embedded", "listed", "flags", "apriori", "file", "ext_entry",
                       "file_system", "sign"});
  LayoutVolume v;
  ParseVolumeForm(t, v, spec, opt, raw);
  auto name = t.Str("name");
  if (!name || name->empty()) Fail(where, "missing name");
  v.name = *name;
  v.offset = t.Int("offset");
  // An absent size is stored as 0; a given one must fit in 32 bits and within the build's limit.
  v.size = t.Bounded<uint64_t>("size", std::min<uint64_t>(0xFFFFFFFF, opt.maxSize)).value_or(0);
  uint64_t mapped = 0;
  for (const auto& [count, length] : v.blocks) mapped += (uint64_t)count * length;
  if (mapped > opt.maxSize) Fail(where, "the block map covers " + Hex(mapped) + " bytes, above this build's limit");
  v.blockSize = t.Bounded<uint32_t>("block_size", 0xFFFFFFFF).value_or(0x1000);
  v.alignment = t.Bounded<uint32_t>("alignment", 0x80000000);
  v.attributes = t.Bounded<uint32_t>("attributes", 0xFFFFFFFF);
  if (auto g = t.Str("fv_name")) v.fvName = Guid(t, *g, spec.names);
  if (auto p = t.Bounded<uint8_t>("erase_polarity", 1)) v.erasePolarity = *p == 1;
  v.boot = t.Bool("boot").value_or(false);
  v.sign = t.Bool("sign").value_or(false);
  v.embedded = t.Bool("embedded").value_or(false);
  // The default is the opposite of embedded. An embedded volume that omits listed therefore passes
  // the check further down, while one that sets listed = true fails it.
  v.listed = t.Bool("listed").value_or(!v.embedded);
  v.flags = Flags(t, raw);
  v.apriori = t.StrList("apriori");
  if (v.boot && v.embedded) Fail(where, "the boot volume cannot be embedded");
  if (v.embedded && (v.offset || v.listed)) Fail(where, "an embedded volume has no offset and is not listed");
  // Only the boot volume may leave out its offset among those that are not embedded. An offset of
  // 0 counts as given, because the test is on presence and not on the value.
  if (!v.embedded && !v.boot && !v.offset) Fail(where, "missing offset");
  if (const toml::array* files = t.Tables("file", "volume.file"))
    for (size_t i = 0; i < files->size(); i++)
      v.files.push_back(ParseFile(*files->get(i)->as_table(), where + " file " + std::to_string(i), spec, opt));
  CheckNamesUnique(v);
  return v;
}

void ParseGuids(const toml::table& root, LayoutSpec& spec) {
  const toml::node* n = root.get("guids");
  if (!n) return;
  if (!n->is_table()) Fail("[guids]", "must be a table of name = \"GUID\"");
  for (const auto& [key, value] : *n->as_table()) {
    std::string name(key.str());
    // Only a literal GUID is accepted, so one entry cannot be defined through the name of another.
    // A value that is not a string takes the same failure path.
    auto g = value.is_string() ? ParseGuid(*value.value<std::string>()) : std::nullopt;
    if (!g) Fail("[guids]", name + " must be a GUID string like \"8C8CE578-8A3D-4F1C-9935-896185C32DD3\"");
    spec.names[name] = *g;
  }
}

void ParseRegions(const Table& root, LayoutSpec& spec, const LayoutOptions& opt) {
  const toml::array* regions = root.Tables("region", "region");
  if (!regions) return;
  for (size_t i = 0; i < regions->size(); i++) {
    Table t(*regions->get(i)->as_table(), "region " + std::to_string(i), {"name", "offset", "size", "file", "fill"});
    LayoutRegion r;
    r.name = t.Str("name").value_or("region " + std::to_string(i));
    auto off = t.Int("offset"), size = t.Int("size");
    if (!off || !size) Fail(t.where(), "offset and size are required");
    r.offset = *off;
    r.size = *size;
    if (auto p = t.Str("file")) r.file = ExpandPath(*p, t.where(), opt);
    // Without its own fill a region takes the flash-wide one, so spec.fill must be settled before
    // this runs.
    r.fill = t.Bounded<uint8_t>("fill", 0xFF).value_or(spec.fill);
    spec.regions.push_back(r);
  }
}

}  // namespace

LayoutSpec ParseLayout(const std::string& text, const LayoutOptions& opt) {
  CheckTomlCharacters(text);
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& e) {
    // The TOML library's exception is turned into Error here, so syntax errors reach the caller as
    // the same type as the other failures, with line and column kept.
    throw Error("layout: line " + std::to_string(e.source().begin.line) + " column " +
                std::to_string(e.source().begin.column) + ": " + std::string(e.description()));
  }
  CheckNoNul(root);
  Table top(root, "top level", {"flash", "guids", "region", "volume", "nvram", "signing"});
  LayoutSpec spec;
  const toml::node* flash = root.get("flash");
  if (!flash || !flash->is_table()) Fail("top level", "missing [flash] table");
  Table f(*flash->as_table(), "[flash]", {"size", "base", "erase_polarity", "fill"});
  auto size = f.Bounded<uint64_t>("size", 0x100000000ull);
  if (!size || !*size) Fail("[flash]", "size is required and must be above 0");
  spec.flashSize = *size;
  if (spec.flashSize > opt.maxSize) Fail("[flash]", "size " + Hex(spec.flashSize) + " is above this build's limit " + Hex(opt.maxSize));
  // With no base given, the flash ends at 4 GiB: a size of 0x1000000 gives 0x100000000 - 0x1000000
  // = 0xFF000000. The 4 GiB bound on size keeps the subtraction from wrapping.
  spec.flashBase = f.Bounded<uint64_t>("base", 0xFFFFFFFF).value_or(0x100000000ull - spec.flashSize);
  // A sum of exactly 4 GiB passes, which is what the default base yields.
  if (spec.flashBase + spec.flashSize > 0x100000000ull) Fail("[flash]", "base + size lies above 4 GiB");
  spec.erasePolarity = f.Bounded<uint8_t>("erase_polarity", 1).value_or(1) == 1;
  // The default follows the erased state, 0xFF for polarity 1 and 0x00 for polarity 0. An explicit
  // fill is taken even if it differs from that.
  spec.fill = f.Bounded<uint8_t>("fill", 0xFF).value_or(spec.erasePolarity ? 0xFF : 0x00);
  ParseGuids(root, spec);
  ParseRegions(top, spec, opt);
  // The NVRAM table becomes one more region, behind the listed ones. It takes spec.names, so
  // [guids] must be read first, and the callback gives its paths the same variables and base
  // directory as the others.
  if (const toml::node* n = root.get("nvram"))
    spec.regions.push_back(NvramRegion(ParseNvramLayout(
        *n, spec.names, [&](const std::string& p, const std::string& w) { return ExpandPath(p, w, opt); })));
  if (const toml::array* vols = top.Tables("volume", "volume"))
    for (size_t i = 0; i < vols->size(); i++) spec.volumes.push_back(ParseVolume(*vols->get(i)->as_table(), i, spec, opt));
  // Waits for the last volume because a label can clash across volumes. While files are being
  // parsed their labels are not in spec.names yet.
  AddLabels(spec);
  ParseSigning(root, spec, opt);
  return spec;
}

}  // namespace fwimage
