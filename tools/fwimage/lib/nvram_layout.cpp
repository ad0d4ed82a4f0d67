// [nvram] as plain records: each variable becomes its superseded copies, in order, followed
// by the live record. Data is text, hex bytes, little-endian integers or a file.
#include "tools/fwimage/lib/nvram_layout.h"

#include <cctype>
#include <set>

#include "nvram/guid_key.h"
#include "nvram/store_format.h"

namespace fwimage {

namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw Error("layout: " + where + ": " + what);
}

const toml::table& TableOf(const toml::node& n, const std::string& where, const std::set<std::string>& allowed) {
  if (!n.is_table()) Fail(where, "must be a table");
  for (const auto& [key, value] : *n.as_table())
    if (!allowed.count(std::string(key.str()))) Fail(where, "unknown key '" + std::string(key.str()) + "'");
  return *n.as_table();
}

uint64_t Integer(const toml::node& n, const std::string& what, uint64_t max, const std::string& where) {
  auto v = n.value<int64_t>();
  if (!n.is_integer() || !v || *v < 0 || (uint64_t)*v > max) Fail(where, what + " must be an integer from 0 to " + Hex(max));
  return (uint64_t)*v;
}

std::optional<uint64_t> Int(const toml::table& t, const char* key, uint64_t max, const std::string& where) {
  const toml::node* n = t.get(key);
  return n ? std::optional<uint64_t>(Integer(*n, key, max, where)) : std::nullopt;
}

std::optional<std::string> Str(const toml::table& t, const char* key, const std::string& where) {
  const toml::node* n = t.get(key);
  if (!n) return std::nullopt;
  if (!n->is_string()) Fail(where, std::string(key) + " must be a string");
  return *n->value<std::string>();
}

bool Flag(const toml::table& t, const char* key, bool fallback, const std::string& where) {
  const toml::node* n = t.get(key);
  if (!n) return fallback;
  if (!n->is_boolean()) Fail(where, std::string(key) + " must be true or false");
  return *n->value<bool>();
}

const toml::array* Array(const toml::table& t, const char* key, const std::string& where) {
  const toml::node* n = t.get(key);
  if (!n) return nullptr;
  if (!n->is_array()) Fail(where, std::string(key) + " must be an array");
  return n->as_array();
}

std::u16string Utf16(const std::string& text, const std::string& where) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = (unsigned char)text[i];
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : -1;
    if (extra < 0 || i + extra >= text.size()) Fail(where, "name must be UTF-8 within U+FFFF");
    uint32_t u = extra == 0 ? c : c & (extra == 1 ? 0x1F : 0x0F);
    for (int k = 1; k <= extra; k++) {
      if (((unsigned char)text[i + k] & 0xC0) != 0x80) Fail(where, "name must be UTF-8 within U+FFFF");
      u = u << 6 | ((unsigned char)text[i + k] & 0x3F);
    }
    if (u == 0) Fail(where, "name must not hold a zero character");
    out.push_back((char16_t)u);
    i += extra + 1;
  }
  return out;
}

Bytes HexBytes(const std::string& text, const std::string& where) {
  Bytes out;
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == ',' || c == '\n' || c == '\t' || c == ':' || c == '-') continue;
    if (!std::isxdigit((unsigned char)c)) Fail(where, "hex holds '" + std::string(1, c) + "', not a hex digit");
    digits += c;
  }
  if (digits.size() % 2) Fail(where, "hex has an odd number of digits");
  for (size_t i = 0; i < digits.size(); i += 2) out.push_back((uint8_t)std::stoul(digits.substr(i, 2), nullptr, 16));
  return out;
}

Bytes Integers(const toml::array& list, unsigned width, const std::string& key, const std::string& where) {
  Bytes out;
  const uint64_t max = width == 8 ? ~0ull >> 1 : (1ull << (8 * width)) - 1;
  for (const toml::node& n : list) {
    uint64_t v = Integer(n, key + " entries", max, where);
    for (unsigned i = 0; i < width; i++) out.push_back((uint8_t)(v >> (8 * i)));
  }
  return out;
}

const std::set<std::string> kDataKeys = {"text", "hex", "u8", "u16", "u32", "u64", "file"};

Bytes Data(const toml::table& t, const std::string& where, const LayoutPathResolver& resolve) {
  int given = 0;
  for (const std::string& k : kDataKeys) given += t.contains(k) ? 1 : 0;
  if (given > 1) Fail(where, "give the data once: text, hex, u8, u16, u32, u64 or file");
  if (auto s = Str(t, "text", where)) return Bytes(s->begin(), s->end());
  if (auto s = Str(t, "hex", where)) return HexBytes(*s, where);
  const std::pair<const char*, unsigned> ints[] = {{"u8", 1}, {"u16", 2}, {"u32", 4}, {"u64", 8}};
  for (const auto& [key, width] : ints)
    if (const toml::array* a = Array(t, key, where)) return Integers(*a, width, key, where);
  if (auto p = Str(t, "file", where)) return ReadFile(resolve(*p, where));
  return {};
}

uint8_t NameAttributes(const toml::table& t, const std::string& where) {
  const toml::node* n = t.get("attributes");
  if (!n) return NAME_BOOT_SERVICE | NAME_RUNTIME;
  if (n->is_integer()) return (uint8_t)(Integer(*n, "attributes", 0x0E, where) & 0x0E);
  static const std::pair<const char*, uint8_t> kNames[] = {
      {"RUNTIME", NAME_RUNTIME}, {"BOOT_SERVICE", NAME_BOOT_SERVICE}, {"TIME_AUTH", NAME_TIME_AUTH}};
  uint8_t bits = 0;
  const toml::array* list = Array(t, "attributes", where);
  for (const toml::node& e : *list) {
    auto s = e.value<std::string>();
    bool found = false;
    for (const auto& [name, bit] : kNames)
      if (s && *s == name) bits |= bit, found = true;
    if (!found) Fail(where, "attributes are RUNTIME, BOOT_SERVICE and TIME_AUTH");
  }
  return bits;
}

// The vendor GUID reference: `guid`, in full form or (keyed = true) by its table key, or a
// raw `key` byte for keys outside the table.
void VendorOf(const toml::table& t, NvramRecordSpec& r, const GuidNames& names) {
  auto text = Str(t, "guid", r.where);
  auto key = Int(t, "key", 0xFF, r.where);
  if (text) {
    auto g = ResolveGuid(*text, names);
    if (!g) Fail(r.where, "'" + *text + "' is neither a GUID nor a known name");
    r.guid = *g;
  }
  if (key && text) Fail(r.where, "give guid (with keyed = true for its key) or a raw key, not both");
  if (!key && !text) Fail(r.where, "missing guid");
  if (key) r.key = (uint8_t)*key;
  if (!Flag(t, "keyed", false, r.where)) return;
  if (!text) Fail(r.where, "keyed = true needs a guid");
  uint8_t k = 0;
  if (GuidToKey(&r.guid, &k) != EFI_SUCCESS) Fail(r.where, FormatGuid(r.guid) + " has no key in the vendor GUID table");
  r.key = k;
}

void ParseVariable(const toml::table& raw, const std::string& index, const GuidNames& names,
                   const LayoutPathResolver& resolve, std::vector<NvramRecordSpec>& out) {
  std::string where = "[nvram] variable " + index;
  if (auto n = raw.get("name"); n && n->is_string()) where = "[nvram] variable '" + *n->value<std::string>() + "'";
  std::set<std::string> allowed = {"name", "guid", "key", "keyed", "narrow", "attributes", "extension", "superseded"};
  allowed.insert(kDataKeys.begin(), kDataKeys.end());
  const toml::table& t = TableOf(raw, where, allowed);
  NvramRecordSpec r;
  r.where = where;
  auto name = Str(t, "name", where);
  if (!name || name->empty()) Fail(where, "missing name");
  r.name = Utf16(*name, where);
  r.narrow = Flag(t, "narrow", false, where);
  VendorOf(t, r, names);
  r.nameAttributes = NameAttributes(t, where);
  if (auto e = Int(t, "extension", 0xFFFFFFFF, where)) r.extension = (uint32_t)*e;
  if (const toml::array* old = Array(t, "superseded", where)) {
    for (size_t i = 0; i < old->size(); i++) {
      NvramRecordSpec copy = r;
      copy.where = where + " superseded copy " + std::to_string(i);
      copy.active = false;
      copy.data = Data(TableOf(*old->get(i), copy.where, kDataKeys), copy.where, resolve);
      out.push_back(copy);
    }
  }
  r.data = Data(t, where, resolve);
  out.push_back(r);
}

uint8_t MapFlags(const toml::node& n, const std::string& where) {
  if (n.is_integer()) return (uint8_t)Integer(n, "flags", 0xFF, where);
  uint8_t bits = 0;
  if (!n.is_array()) Fail(where, "flags must be an integer or a list of NEXT_IS_GAP, IS_GAP");
  for (const toml::node& e : *n.as_array()) {
    auto s = e.value<std::string>();
    if (s && (*s == "NEXT_IS_GAP" || *s == "BLOCK_NEXT_IS_GAP")) bits |= BLOCK_NEXT_IS_GAP;
    else if (s && (*s == "IS_GAP" || *s == "BLOCK_IS_GAP")) bits |= BLOCK_IS_GAP;
    else Fail(where, "flags are NEXT_IS_GAP and IS_GAP");
  }
  return bits;
}

// [nvram.map]: entries as given (the rest without flags), or `gap = N` for block N.
void ParseMap(const toml::node& raw, NvramStoreSpec& s) {
  const std::string where = "[nvram.map]";
  const toml::table& t = TableOf(raw, where, {"signature", "gap", "entries"});
  s.map = Flag(t, "signature", true, where);
  s.entries.assign(s.geometry.blockCount, NvramMapEntry{0, 0});
  auto gap = Int(t, "gap", s.geometry.blockCount - 1, where);
  const toml::array* entries = Array(t, "entries", where);
  if (gap && entries) Fail(where, "give gap or entries, not both");
  if (gap && *gap == 0) s.entries[0].flags = BLOCK_IS_GAP;
  if (gap && *gap > 0) s.entries[*gap - 1].flags = BLOCK_NEXT_IS_GAP;
  if (!entries) return;
  if (entries->size() > s.geometry.blockCount) Fail(where, "more entries than the store has blocks");
  for (size_t i = 0; i < entries->size(); i++) {
    std::string at = where + " entry " + std::to_string(i);
    const toml::table& e = TableOf(*entries->get(i), at, {"flags", "data_end"});
    if (const toml::node* f = e.get("flags")) s.entries[i].flags = MapFlags(*f, at);
    s.entries[i].dataEnd = (uint32_t)Int(e, "data_end", 0xFFFFFFFF, at).value_or(0);
  }
}

}  // namespace

LayoutRegion NvramRegion(const NvramLayout& layout) {
  LayoutRegion r;
  r.name = "nvram";
  r.offset = layout.offset;
  r.size = layout.store.geometry.Size();
  try {
    r.content = BuildNvramStore(layout.store);
  } catch (const Error& e) {
    throw Error(std::string("layout: ") + e.what());
  }
  return r;
}

NvramLayout ParseNvramLayout(const toml::node& raw, const GuidNames& names, const LayoutPathResolver& resolve) {
  const toml::table& t = TableOf(raw, "[nvram]", {"offset", "blocks", "block_size", "map", "variable"});
  NvramLayout out;
  auto offset = Int(t, "offset", 0xFFFFFFFF, "[nvram]");
  if (!offset) Fail("[nvram]", "missing offset (where the store lies in the flash)");
  out.offset = *offset;
  out.store.geometry.blockCount = (uint32_t)Int(t, "blocks", 256, "[nvram]").value_or(NVRAM_BLOCK_COUNT);
  out.store.geometry.blockSize = (uint32_t)Int(t, "block_size", 0x1000000, "[nvram]").value_or(NVRAM_BLOCK_SIZE);
  try {
    CheckNvramGeometry(out.store.geometry);
  } catch (const Error& e) {
    Fail("[nvram]", e.what());
  }
  if (const toml::node* map = t.get("map")) ParseMap(*map, out.store);
  if (const toml::node* vars = t.get("variable")) {
    if (!vars->is_array_of_tables()) Fail("[nvram]", "variable must be an array of tables ([[nvram.variable]])");
    const toml::array& list = *vars->as_array();
    for (size_t i = 0; i < list.size(); i++)
      ParseVariable(*list.get(i)->as_table(), std::to_string(i), names, resolve, out.store.records);
  }
  return out;
}

}  // namespace fwimage
