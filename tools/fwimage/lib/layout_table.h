// The pieces of the layout parser that its parts share: one TOML table read with the keys it
// may hold, and the helpers for paths and GUIDs.
#pragma once

#include <set>

#include "tools/fwimage/lib/layout_spec.h"
#include "tools/fwimage/lib/toml_checked.h"

namespace fwimage::layout_parse {

[[noreturn]] inline void Fail(const std::string& where, const std::string& what) {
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

// A path from the layout: ${NAME} expanded, relative paths under the layout's directory.
std::string ExpandPath(const std::string& text, const std::string& where, const LayoutOptions& opt);
// A GUID or a name known to the layout; fails naming the table.
EFI_GUID Guid(const Table& t, const std::string& text, const GuidNames& names);

LayoutFile ParseFile(const toml::table& raw, const std::string& where, const LayoutSpec& spec, const LayoutOptions& opt);

// [signing] key = "PEM path": handed to every signed file and to each file embedding a signed
// volume; a layout that signs something without a key fails.
void ParseSigning(const toml::table& root, LayoutSpec& spec, const LayoutOptions& opt);

}  // namespace fwimage::layout_parse
