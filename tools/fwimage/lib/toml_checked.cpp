// The checks toml++ runs under toml_checked.h, and the screen for characters it cannot
// classify.
#include "tools/fwimage/lib/toml_checked.h"

#include <cctype>

#include "tools/fwimage/lib/bytes.h"

namespace fwimage {

void TomlCheckFailed(const char* check) {
  throw Error(std::string("layout: not valid TOML (the TOML parser's check '") + check + "' failed)");
}

namespace {

class Screen {
 public:
  explicit Screen(const std::string& t) : t_(t) {}

  void Run() {
    if (t_.compare(0, 3, "\xEF\xBB\xBF") == 0) at_ = start_ = 3;  // a byte-order mark may lead
    while (at_ < t_.size()) {
      if (t_[at_] == '#') Comment();
      else if ((t_[at_] == '"' || t_[at_] == '\'') && StringMayStart()) String(t_.substr(at_, Quote()));
      else if ((uint8_t)t_[at_] >= 0x80) Fail("character above 0x7F outside a string or comment");
      else if (t_[at_] == '[' && depth_ == 0 && LineStart()) Header();
      else Bracket(), Step(1);
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw Error("layout: line " + std::to_string(line_) + " column " + std::to_string(column_) + ": " + what);
  }

  void Step(size_t n) {
    for (size_t i = 0; i < n && at_ < t_.size(); i++, at_++) {
      if (t_[at_] == '\n') line_++, column_ = 1;
      else if (((uint8_t)t_[at_] & 0xC0) != 0x80) column_++;
    }
  }

  // A quote opens a string only where TOML expects a key or a value; inside a bare word it
  // is part of that word, whose characters the TOML parser classifies one by one.
  bool StringMayStart() const {
    size_t i = at_;
    while (i > start_ && (t_[i - 1] == ' ' || t_[i - 1] == '\t')) i--;
    return i == start_ || std::string("\n=[,{.").find(t_[i - 1]) != std::string::npos;
  }

  size_t Quote() const {
    return t_.compare(at_, 3, "\"\"\"") == 0 || t_.compare(at_, 3, "'''") == 0 ? 3 : 1;
  }

  // The text starts after the byte-order mark, if there is one.
  bool LineStart() const {
    size_t i = at_;
    while (i > start_ && (t_[i - 1] == ' ' || t_[i - 1] == '\t')) i--;
    return i == start_ || t_[i - 1] == '\n';
  }

  void Bracket() {
    if (t_[at_] == '[') depth_++;
    else if (t_[at_] == ']' && depth_ > 0) depth_--;
  }

  // A table header: the TOML parser assumes, rather than checks, that a key follows.
  void Header() {
    Step(t_.compare(at_, 2, "[[") == 0 ? 2 : 1);
    while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\t')) Step(1);
    char c = at_ < t_.size() ? t_[at_] : '\n';
    if (!std::isalnum((unsigned char)c) && c != '_' && c != '-' && c != '"' && c != '\'' && c != ']')
      Fail("a table header needs a key after '['");
  }

  void Comment() {
    while (at_ < t_.size() && t_[at_] != '\n') Utf8();
  }

  // Strings end at their closing quote; a single-line string also at the end of the line,
  // where the TOML parser reports it. A backslash escapes the next character in "..." only.
  void String(const std::string& quote) {
    bool escapes = quote[0] == '"', multi = quote.size() == 3;
    Step(quote.size());
    while (at_ < t_.size()) {
      if (t_.compare(at_, quote.size(), quote) == 0) return Step(quote.size());
      if (!multi && t_[at_] == '\n') return;
      if (escapes && t_[at_] == '\\') Step(1);
      Utf8();
    }
  }

  // One character, its UTF-8 form checked so that the TOML parser gets well-formed text.
  void Utf8() {
    uint8_t c = (uint8_t)t_[at_];
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (!n || c == 0xC0 || c == 0xC1 || c > 0xF4) Fail("bad UTF-8 byte " + Hex(c, 2));
    for (size_t i = 1; i < n; i++)
      if (at_ + i >= t_.size() || ((uint8_t)t_[at_ + i] & 0xC0) != 0x80) Fail("UTF-8 sequence cut short");
    Step(n);
  }

  const std::string& t_;
  size_t at_ = 0, start_ = 0, line_ = 1, column_ = 1, depth_ = 0;
};

}  // namespace

void CheckTomlCharacters(const std::string& text) { Screen(text).Run(); }

namespace {

[[noreturn]] void NulAt(const toml::source_region& where, const char* what) {
  throw Error("layout: line " + std::to_string(where.begin.line) + " column " + std::to_string(where.begin.column) +
              ": " + what + " holds U+0000, which no name, path or text of a layout may hold");
}

bool HoldsNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

void CheckNode(const toml::node& n) {
  if (const toml::table* t = n.as_table()) {
    for (const auto& [key, value] : *t) {
      if (HoldsNul(key.str())) NulAt(key.source(), "a key");
      CheckNode(value);
    }
  } else if (const toml::array* a = n.as_array()) {
    for (const auto& e : *a) CheckNode(e);
  } else if (const auto* s = n.as_string()) {
    if (HoldsNul(s->get())) NulAt(s->source(), "a string");
  }
}

}  // namespace

void CheckNoNul(const toml::table& root) { CheckNode(root); }

}  // namespace fwimage
