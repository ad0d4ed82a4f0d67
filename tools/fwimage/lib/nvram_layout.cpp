// [nvram] as plain records: each variable becomes its superseded copies, in order, followed
// by the live record. Data is text, hex bytes, little-endian integers or a file.
#include "tools/fwimage/lib/nvram_layout.h"

#include <cctype>
#include <set>

#include "nvram/guid_key.h"
#include "nvram/store_format.h"
#include "tools/fwimage/lib/layout_table.h"

namespace fwimage {

namespace {

using layout_parse::Fail;
using layout_parse::Table;

// One [nvram] table: its keys checked, its arrays read raw.
struct Checked {
  // TableOf runs before the key check, so a node that is not a table fails with its own message.
  // Both members refer to the caller's TOML tree, which must outlive this object.
  Checked(const toml::node& n, const std::string& where, std::set<std::string> allowed)
      : raw(TableOf(n, where)), t(raw, where, std::move(allowed)) {}
  static const toml::table& TableOf(const toml::node& n, const std::string& where) {
    if (!n.is_table()) Fail(where, "must be a table");
    return *n.as_table();
  }
  // Null means the key is absent. Only the array itself is checked; callers must check each
  // element.
  const toml::array* Array(const char* key) const {
    const toml::node* n = raw.get(key);
    if (n && !n->is_array()) Fail(t.where(), std::string(key) + " must be an array");
    return n ? n->as_array() : nullptr;
  }
  // Must stay declared before t, because members are initialised in declaration order and t is
  // built from raw.
  const toml::table& raw;
  Table t;
};

// value<int64_t>() can convert other node types, for example the float 1.0, so is_integer() is
// tested as well. The sign is tested before the cast, which would turn -1 into a huge number.
uint64_t Integer(const toml::node& n, const std::string& what, uint64_t max, const std::string& where) {
  auto v = n.value<int64_t>();
  if (!n.is_integer() || !v || *v < 0 || (uint64_t)*v > max) Fail(where, what + " must be an integer from 0 to " + Hex(max));
  return (uint64_t)*v;
}

// Turns each sequence of one to three bytes into one UTF-16 unit. For example C3 A9 has one extra
// byte: 0x03 << 6 | 0x29 gives U+00E9. Four-byte leads get extra = -1 and fail, so surrogate pairs
// are not produced.
std::u16string Utf16(const std::string& text, const std::string& where) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = (unsigned char)text[i];
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : -1;
    // Also stops a sequence cut off by the end of the text, before the loop below reads its
    // continuation bytes. The negative test comes first because extra is converted to unsigned in
    // the sum.
    if (extra < 0 || i + extra >= text.size()) Fail(where, "name must be UTF-8 within U+FFFF");
    uint32_t u = extra == 0 ? c : c & (extra == 1 ? 0x1F : 0x0F);
    for (int k = 1; k <= extra; k++) {
      if (((unsigned char)text[i + k] & 0xC0) != 0x80) Fail(where, "name must be UTF-8 within U+FFFF");
      u = u << 6 | ((unsigned char)text[i + k] & 0x3F);
    }
    // Tested on the decoded value, so the two-byte form C0 80 is refused as well as a plain zero
    // byte.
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
    // Separators are dropped before digits are paired, so they need not fall between bytes: "1 23
    // 4" gives 12 34. A "0x" prefix fails on the x.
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
  // Shifting by 64 bits would be undefined, so width 8 has its own limit, the largest value a
  // signed TOML integer holds. Width 2 gives (1 << 16) - 1 = 0xFFFF.
  const uint64_t max = width == 8 ? ~0ull >> 1 : (1ull << (8 * width)) - 1;
  for (const toml::node& n : list) {
    uint64_t v = Integer(n, key + " entries", max, where);
    // Low byte first: 0x1234 with width 2 becomes 34 12.
    for (unsigned i = 0; i < width; i++) out.push_back((uint8_t)(v >> (8 * i)));
  }
  return out;
}

// Shared by variables, which add these to their own keys, and superseded copies, which take
// nothing else.
const std::set<std::string> kDataKeys = {"text", "hex", "u8", "u16", "u32", "u64", "file"};

Bytes Data(const Checked& c, const LayoutPathResolver& resolve) {
  const std::string& where = c.t.where();
  int given = 0;
  // Counts keys before any is read; without this, the first match below would win and the others
  // would be silently ignored.
  for (const std::string& k : kDataKeys) given += c.t.Has(k.c_str()) ? 1 : 0;
  if (given > 1) Fail(where, "give the data once: text, hex, u8, u16, u32, u64 or file");
  // The bytes are taken as they stand, with no terminator added and no conversion to UTF-16.
  if (auto s = c.t.Str("text")) return Bytes(s->begin(), s->end());
  if (auto s = c.t.Str("hex")) return HexBytes(*s, where);
  const std::pair<const char*, unsigned> ints[] = {{"u8", 1}, {"u16", 2}, {"u32", 4}, {"u64", 8}};
  for (const auto& [key, width] : ints)
    if (const toml::array* a = c.Array(key)) return Integers(*a, width, key, where);
  if (auto p = c.t.Str("file")) return ReadFile(resolve(*p, where));
  // No data key at all is accepted and means empty data.
  return {};
}

uint8_t NameAttributes(const Checked& c) {
  const std::string& where = c.t.where();
  const toml::node* n = c.raw.get("attributes");
  // Only a missing key gets this default; an empty list yields 0.
  if (!n) return NAME_BOOT_SERVICE | NAME_RUNTIME;
  // Values above 0x0E fail, and the mask then clears bit 0, so 7 is stored as 6.
  if (n->is_integer()) return (uint8_t)(Integer(*n, "attributes", 0x0E, where) & 0x0E);
  static const std::pair<const char*, uint8_t> kNames[] = {
      {"RUNTIME", NAME_RUNTIME}, {"BOOT_SERVICE", NAME_BOOT_SERVICE}, {"TIME_AUTH", NAME_TIME_AUTH}};
  uint8_t bits = 0;
  for (const std::string& s : c.t.StrList("attributes")) {
    bool found = false;
    for (const auto& [name, bit] : kNames)
      if (s == name) bits |= bit, found = true;
    if (!found) Fail(where, "attributes are RUNTIME, BOOT_SERVICE and TIME_AUTH");
  }
  return bits;
}

// The vendor GUID reference: `guid`, in full form or (keyed = true) by its table key, or a
// raw `key` byte for keys outside the table.
void VendorOf(const Table& t, NvramRecordSpec& r, const GuidNames& names) {
  // Accepts three forms: guid alone, guid with keyed = true, or key alone. r.where must be set
  // before the call, since the messages use it.
  auto text = t.Str("guid");
  auto key = t.Bounded<uint8_t>("key", 0xFF);
  if (text) r.guid = layout_parse::Guid(t, *text, names);
  if (key && text) Fail(r.where, "give guid (with keyed = true for its key) or a raw key, not both");
  if (!key && !text) Fail(r.where, "missing guid");
  if (key) r.key = *key;
  if (!t.Bool("keyed").value_or(false)) return;
  // Reached when a raw key is combined with keyed = true, as there is no GUID to look up.
  if (!text) Fail(r.where, "keyed = true needs a guid");
  uint8_t k = 0;
  // Looks up the GUID resolved above. r.guid keeps its value, so a keyed record carries both.
  if (GuidToKey(&r.guid, &k) != EFI_SUCCESS) Fail(r.where, FormatGuid(r.guid) + " has no key in the vendor GUID table");
  r.key = k;
}

// Runs before the node has been checked, so it must cope with one that is not a table or has no
// string name; the index then identifies it in messages.
std::string VariableWhere(const toml::node& raw, const std::string& index) {
  const toml::node* n = raw.is_table() ? raw.as_table()->get("name") : nullptr;
  return n && n->is_string() ? "[nvram] variable '" + *n->value<std::string>() + "'" : "[nvram] variable " + index;
}

void ParseVariable(const toml::node& raw, const std::string& index, const GuidNames& names,
                   const LayoutPathResolver& resolve, std::vector<NvramRecordSpec>& out) {
  std::set<std::string> allowed = {"name", "guid", "key", "keyed", "narrow", "attributes", "extension", "superseded"};
  allowed.insert(kDataKeys.begin(), kDataKeys.end());
  // c.t.where() carries the label made here into later messages, so r.where is copied from it.
  const Checked c(raw, VariableWhere(raw, index), allowed);
  NvramRecordSpec r;
  r.where = c.t.where();
  auto name = c.t.Str("name");
  if (!name || name->empty()) Fail(r.where, "missing name");
  r.name = Utf16(*name, r.where);
  r.narrow = c.t.Bool("narrow").value_or(false);
  VendorOf(c.t, r, names);
  r.nameAttributes = NameAttributes(c);
  r.extension = c.t.Bounded<uint32_t>("extension", 0xFFFFFFFF);
  // Must come after the shared fields are set and before r.data is read: each copy starts as r and
  // changes only where, active and data.
  if (const toml::array* old = c.t.Tables("superseded", "nvram.variable.superseded")) {
    for (size_t i = 0; i < old->size(); i++) {
      NvramRecordSpec copy = r;
      copy.where = r.where + " superseded copy " + std::to_string(i);
      copy.active = false;
      copy.data = Data(Checked(*old->get(i), copy.where, kDataKeys), resolve);
      // Copies go out in array order and the live record last, so two superseded entries give
      // three records.
      out.push_back(copy);
    }
  }
  r.data = Data(c, resolve);
  out.push_back(r);
}

uint8_t MapFlags(const toml::node& n, const std::string& where) {
  // An integer is stored unfiltered, so bits without a name in the list form can be set this way.
  if (n.is_integer()) return (uint8_t)Integer(n, "flags", 0xFF, where);
  uint8_t bits = 0;
  if (!n.is_array()) Fail(where, "flags must be an integer or a list of NEXT_IS_GAP, IS_GAP");
  for (const toml::node& e : *n.as_array()) {
    // An element that is not a string gives no value and ends in the Fail below.
    auto s = e.value<std::string>();
    if (s && (*s == "NEXT_IS_GAP" || *s == "BLOCK_NEXT_IS_GAP")) bits |= BLOCK_NEXT_IS_GAP;
    else if (s && (*s == "IS_GAP" || *s == "BLOCK_IS_GAP")) bits |= BLOCK_IS_GAP;
    else Fail(where, "flags are NEXT_IS_GAP and IS_GAP");
  }
  return bits;
}

void ParseEntries(const toml::array& entries, NvramStoreSpec& s) {
  // ParseMap has sized s.entries to blockCount, so this limit keeps the indexing below in range.
  // Fewer entries than blocks leave the rest at zero.
  if (entries.size() > s.geometry.blockCount) Fail("[nvram.map]", "more entries than the store has blocks");
  for (size_t i = 0; i < entries.size(); i++) {
    const Checked e(*entries.get(i), "[nvram.map] entry " + std::to_string(i), {"flags", "data_end"});
    if (const toml::node* f = e.raw.get("flags")) s.entries[i].flags = MapFlags(*f, e.t.where());
    s.entries[i].dataEnd = e.t.Bounded<uint32_t>("data_end", 0xFFFFFFFF).value_or(0);
  }
}

// [nvram.map]: entries as given (the rest without flags), or `gap = N` for block N.
void ParseMap(const toml::node& raw, NvramStoreSpec& s) {
  const Checked c(raw, "[nvram.map]", {"signature", "gap", "entries"});
  // The table's presence is enough to turn this on; signature = false turns it off while the
  // entries are still filled in.
  s.map = c.t.Bool("signature").value_or(true);
  // Must precede the gap and entries handling, which index into this vector.
  s.entries.assign(s.geometry.blockCount, NvramMapEntry{0, 0});
  // The highest block number is one below the count: with 4 blocks, gap may be 0 to 3.
  auto gap = c.t.Bounded<uint32_t>("gap", s.geometry.blockCount - 1);
  const toml::array* entries = c.Array("entries");
  if (gap && entries) Fail(c.t.where(), "give gap or entries, not both");
  // Block 0 has no block before it, so it is marked itself. Other gaps are marked on the preceding
  // block: gap = 2 sets NEXT_IS_GAP on entry 1.
  if (gap && *gap == 0) s.entries[0].flags = BLOCK_IS_GAP;
  if (gap && *gap > 0) s.entries[*gap - 1].flags = BLOCK_NEXT_IS_GAP;
  if (entries) ParseEntries(*entries, s);
}

}  // namespace

LayoutRegion NvramRegion(const NvramLayout& layout) {
  LayoutRegion r;
  r.name = "nvram";
  r.offset = layout.offset;
  r.size = layout.store.geometry.Size();
  r.nvramBlocks = layout.store.geometry.blockCount;
  r.nvramBlockSize = layout.store.geometry.blockSize;
  try {
    r.content = BuildNvramStore(layout.store);
  } catch (const Error& e) {
    throw Error(std::string("layout: ") + e.what());
  }
  return r;
}

NvramLayout ParseNvramLayout(const toml::node& raw, const GuidNames& names, const LayoutPathResolver& resolve) {
  const Checked c(raw, "[nvram]", {"offset", "blocks", "block_size", "map", "variable"});
  NvramLayout out;
  auto offset = c.t.Bounded<uint64_t>("offset", 0xFFFFFFFF);
  if (!offset) Fail("[nvram]", "missing offset (where the store lies in the flash)");
  out.offset = *offset;
  out.store.geometry.blockCount = c.t.Bounded<uint32_t>("blocks", 256).value_or(NVRAM_BLOCK_COUNT);
  out.store.geometry.blockSize = c.t.Bounded<uint32_t>("block_size", 0x1000000).value_or(NVRAM_BLOCK_SIZE);
  try {
    // Checked before the map is parsed, because ParseMap allocates its entries and limits gap by
    // blockCount.
    CheckNvramGeometry(out.store.geometry);
  } catch (const Error& e) {
    Fail("[nvram]", e.what());
  }
  // Without a map table, the store's map settings stay at their defaults.
  if (const toml::node* map = c.raw.get("map")) ParseMap(*map, out.store);
  if (const toml::array* list = c.t.Tables("variable", "nvram.variable"))
    for (size_t i = 0; i < list->size(); i++)
      ParseVariable(*list->get(i), std::to_string(i), names, resolve, out.store.records);
  // Records stand in the order of the variable tables, each variable's superseded copies next to
  // its live record. The store's bytes are not built until NvramRegion.
  return out;
}

}  // namespace fwimage
