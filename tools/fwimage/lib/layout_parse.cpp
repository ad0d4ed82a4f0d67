#include <set>
#include <toml++/toml.h>

#include "pi/flash_layout.h"
#include "tools/fwimage/lib/ffs.h"
#include "tools/fwimage/lib/layout_spec.h"
#include "tools/fwimage/lib/nvram_layout.h"

namespace fwimage {

namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw Error("layout: " + where + ": " + what);
}

// One TOML table with the keys it may hold; unknown keys are errors, so typos are caught.
class Table {
 public:
  Table(const toml::table& t, std::string where, std::set<std::string> allowed)
      : t_(t), where_(std::move(where)) {
    for (const auto& [key, node] : t_)
      if (!allowed.count(std::string(key.str()))) Fail(where_, "unknown key '" + std::string(key.str()) + "'");
  }

  const std::string& where() const { return where_; }
  bool Has(const char* key) const { return t_.contains(key); }

  std::optional<uint64_t> Int(const char* key) const {
    const toml::node* n = t_.get(key);
    if (!n) return std::nullopt;
    auto v = n->value<int64_t>();
    if (!n->is_integer() || !v || *v < 0) Fail(where_, std::string(key) + " must be a non-negative integer");
    return (uint64_t)*v;
  }

  template <typename T>
  std::optional<T> Bounded(const char* key, uint64_t max) const {
    auto v = Int(key);
    if (v && *v > max) Fail(where_, std::string(key) + " = " + Hex(*v) + " is above " + Hex(max));
    return v ? std::optional<T>((T)*v) : std::nullopt;
  }

  std::optional<std::string> Str(const char* key) const {
    const toml::node* n = t_.get(key);
    if (!n) return std::nullopt;
    if (!n->is_string()) Fail(where_, std::string(key) + " must be a string");
    return *n->value<std::string>();
  }

  std::optional<bool> Bool(const char* key) const {
    const toml::node* n = t_.get(key);
    if (!n) return std::nullopt;
    if (!n->is_boolean()) Fail(where_, std::string(key) + " must be true or false");
    return *n->value<bool>();
  }

  std::vector<std::string> StrList(const char* key) const {
    std::vector<std::string> out;
    const toml::node* n = t_.get(key);
    if (!n) return out;
    if (!n->is_array()) Fail(where_, std::string(key) + " must be an array of strings");
    for (const auto& e : *n->as_array()) {
      if (!e.is_string()) Fail(where_, std::string(key) + " must be an array of strings");
      out.push_back(*e.value<std::string>());
    }
    return out;
  }

  // `header` is how the TOML file spells the table, e.g. "volume.file".
  const toml::array* Tables(const char* key, const char* header) const {
    const toml::node* n = t_.get(key);
    if (!n) return nullptr;
    if (!n->is_array_of_tables()) Fail(where_, std::string(key) + " must be an array of tables ([[" + header + "]])");
    return n->as_array();
  }

 private:
  const toml::table& t_;
  std::string where_;
};

std::string ExpandPath(const std::string& text, const std::string& where, const LayoutOptions& opt) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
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
    i = close;
  }
  if (out.empty()) Fail(where, "empty path");
  if (out[0] != '/' && !opt.baseDir.empty()) out = opt.baseDir + "/" + out;
  return out;
}

EFI_GUID Guid(const Table& t, const std::string& text, const GuidNames& names) {
  auto g = ResolveGuid(text, names);
  if (!g) Fail(t.where(), "'" + text + "' is neither a GUID nor a known name");
  return *g;
}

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

LayoutFile ParseFile(const toml::table& raw, const std::string& where, const LayoutSpec& spec, const LayoutOptions& opt) {
  Table t(raw, where, {"name", "label", "type", "pe", "te", "xip", "align", "depex", "raw", "compress", "compression",
                       "ui", "fv", "top", "checksum"});
  LayoutFile f;
  f.where = where;
  auto name = t.Str("name");
  if (!name) Fail(where, "missing name (the file's GUID)");
  f.name = Guid(t, *name, spec.names);
  f.label = t.Str("label").value_or("");
  std::string type = t.Str("type").value_or("FREEFORM");
  auto code = FileTypeFromName(type);
  if (!code) Fail(where, "unknown file type '" + type + "'");
  f.type = *code;
  if (auto p = t.Str("pe")) f.pe = ExpandPath(*p, where, opt);
  if (auto p = t.Str("raw")) f.raw = ExpandPath(*p, where, opt);
  f.te = t.Bool("te").value_or(false);
  f.xip = t.Bool("xip").value_or(false);
  f.compress = t.Bool("compress").value_or(false);
  f.compression = t.Bounded<uint8_t>("compression", 1).value_or(1);
  f.top = t.Bool("top").value_or(false);
  f.checksum = t.Bool("checksum").value_or(true);
  f.align = t.Bounded<size_t>("align", 1u << 24);
  f.depex = t.Str("depex");
  f.ui = t.Str("ui");
  f.fv = t.Str("fv");
  if ((f.te || f.xip) && f.pe.empty()) Fail(where, "te and xip need a pe image");
  if (f.xip && f.compress) Fail(where, "an execute-in-place image cannot be compressed");
  if (f.type == EFI_FV_FILETYPE_RAW && (!f.pe.empty() || f.depex || f.ui || f.fv || f.compress))
    Fail(where, "a RAW file holds only its raw data");
  if (f.type == EFI_FV_FILETYPE_RAW && f.raw.empty()) Fail(where, "a RAW file needs raw = \"path\"");
  return f;
}

LayoutVolume ParseVolume(const toml::table& raw, size_t index, const LayoutSpec& spec, const LayoutOptions& opt) {
  std::string where = "volume " + std::to_string(index);
  if (auto n = raw.get("name"); n && n->is_string()) where = "volume '" + *n->value<std::string>() + "'";
  Table t(raw, where, {"name", "offset", "size", "block_size", "alignment", "attributes", "fv_name", "erase_polarity",
                       "boot", "embedded", "listed", "flags", "apriori", "file"});
  LayoutVolume v;
  auto name = t.Str("name");
  if (!name || name->empty()) Fail(where, "missing name");
  v.name = *name;
  v.offset = t.Int("offset");
  v.size = t.Bounded<uint64_t>("size", 0xFFFFFFFF).value_or(0);
  v.blockSize = t.Bounded<uint32_t>("block_size", 0xFFFFFFFF).value_or(0x1000);
  v.alignment = t.Bounded<uint32_t>("alignment", 0x80000000).value_or(16);
  v.attributes = t.Bounded<uint32_t>("attributes", 0xFFFFFFFF);
  if (auto g = t.Str("fv_name")) v.fvName = Guid(t, *g, spec.names);
  if (auto p = t.Bounded<uint8_t>("erase_polarity", 1)) v.erasePolarity = *p == 1;
  v.boot = t.Bool("boot").value_or(false);
  v.embedded = t.Bool("embedded").value_or(false);
  v.listed = t.Bool("listed").value_or(!v.embedded);
  v.flags = Flags(t, raw);
  v.apriori = t.StrList("apriori");
  if (v.boot && v.embedded) Fail(where, "the boot volume cannot be embedded");
  if (v.embedded && (v.offset || v.listed)) Fail(where, "an embedded volume has no offset and is not listed");
  if (!v.embedded && !v.boot && !v.offset) Fail(where, "missing offset");
  if (const toml::array* files = t.Tables("file", "volume.file"))
    for (size_t i = 0; i < files->size(); i++)
      v.files.push_back(ParseFile(*files->get(i)->as_table(), where + " file " + std::to_string(i), spec, opt));
  return v;
}

void ParseGuids(const toml::table& root, LayoutSpec& spec) {
  const toml::node* n = root.get("guids");
  if (!n) return;
  if (!n->is_table()) Fail("[guids]", "must be a table of name = \"GUID\"");
  for (const auto& [key, value] : *n->as_table()) {
    std::string name(key.str());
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
    r.fill = t.Bounded<uint8_t>("fill", 0xFF).value_or(spec.fill);
    spec.regions.push_back(r);
  }
}

}  // namespace

LayoutSpec ParseLayout(const std::string& text, const LayoutOptions& opt) {
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& e) {
    throw Error("layout: line " + std::to_string(e.source().begin.line) + " column " +
                std::to_string(e.source().begin.column) + ": " + std::string(e.description()));
  }
  Table top(root, "top level", {"flash", "guids", "region", "volume", "nvram"});
  LayoutSpec spec;
  const toml::node* flash = root.get("flash");
  if (!flash || !flash->is_table()) Fail("top level", "missing [flash] table");
  Table f(*flash->as_table(), "[flash]", {"size", "base", "erase_polarity", "fill"});
  auto size = f.Bounded<uint64_t>("size", 0x100000000ull);
  if (!size || !*size) Fail("[flash]", "size is required and must be above 0");
  spec.flashSize = *size;
  spec.flashBase = f.Bounded<uint64_t>("base", 0xFFFFFFFF).value_or(0x100000000ull - spec.flashSize);
  if (spec.flashBase + spec.flashSize > 0x100000000ull) Fail("[flash]", "base + size lies above 4 GiB");
  spec.erasePolarity = f.Bounded<uint8_t>("erase_polarity", 1).value_or(1) == 1;
  spec.fill = f.Bounded<uint8_t>("fill", 0xFF).value_or(spec.erasePolarity ? 0xFF : 0x00);
  ParseGuids(root, spec);
  ParseRegions(top, spec, opt);
  if (const toml::node* n = root.get("nvram"))
    spec.regions.push_back(NvramRegion(ParseNvramLayout(
        *n, spec.names, [&](const std::string& p, const std::string& w) { return ExpandPath(p, w, opt); })));
  if (const toml::array* vols = top.Tables("volume", "volume"))
    for (size_t i = 0; i < vols->size(); i++) spec.volumes.push_back(ParseVolume(*vols->get(i)->as_table(), i, spec, opt));
  for (const auto& v : spec.volumes)
    for (const auto& file : v.files)
      if (!file.label.empty()) spec.names[file.label] = file.name;
  return spec;
}

}  // namespace fwimage
