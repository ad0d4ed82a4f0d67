// The flash description's lines: written from the layout, read back by inspect and map.
#include "tools/fwimage/lib/flash_description.h"

#include <sstream>

namespace fwimage {

namespace {

// Control bytes, newlines included, turn into '?', so a name cannot end its line early and start
// another record. An empty name becomes "?" and reads back as that.
std::string Printable(const std::string& s) {
  std::string out;
  for (char c : s) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  return out.empty() ? "?" : out;
}

bool Number(const std::string& word, uint64_t* v) {
  // 18 characters hold "0x" and 16 hex digits, the widest 64-bit value in that form.
  if (word.empty() || word.size() > 18) return false;
  size_t used = 0;
  try {
    *v = std::stoull(word, &used, 0);
  } catch (const std::exception&) {
    return false;
  }
  // stoull stops quietly at the first bad character ("12ab" gives 12) and wraps "-1" to a huge
  // value, so both are refused here. *v may already have been written when this returns false.
  return used == word.size() && word[0] != '-';
}

// The rest of the line after `words` words: the name, which may hold spaces.
std::string Rest(std::istringstream& line) {
  std::string rest;
  std::getline(line, rest);
  size_t first = rest.find_first_not_of(' ');
  return first == std::string::npos ? "" : rest.substr(first);
}

// Each >> stops right after its word, which leaves the name for Rest. A line with a missing or
// malformed field adds nothing.
void ReadLine(const std::string& text, FlashDescription& d) {
  std::istringstream line(text);
  std::string kind, a, b, c;
  line >> kind;
  uint64_t x = 0, y = 0, z = 0;
  if (kind == "volume" && line >> a >> b && Number(a, &x) && Number(b, &y)) {
    d.volumes.push_back({x, y, Rest(line)});
  } else if (kind == "embedded" && line >> a) {
    if (auto g = ParseGuid(a)) d.embedded.push_back({*g, Rest(line)});
  } else if (kind == "nvram" && line >> a >> b >> c && Number(a, &x) && Number(b, &y) && Number(c, &z) &&
             y <= 0xFFFFFFFF && z <= 0xFFFFFFFF) {
    // The casts lose nothing, since the condition has already bounded y and z to 32 bits.
    d.nvram.push_back({x, (uint32_t)y, (uint32_t)z, Rest(line)});
  } else if (kind == "region" && line >> a >> b && Number(a, &x) && Number(b, &y)) {
    d.regions.push_back({x, y, Rest(line)});
  } else if (kind == "file" && line >> a) {
    if (auto g = ParseGuid(a)) d.files.push_back({*g, Rest(line)});
  }
}

}  // namespace

// Field order must match ReadLine. Number detects the base from the prefix, so a decimal block
// count and a hex block size both read back.
std::string FormatFlashDescription(const FlashDescription& d) {
  std::string out;
  for (const auto& v : d.volumes) out += "volume " + Hex(v.offset, 8) + " " + Hex(v.size, 8) + " " + Printable(v.name) + "\n";
  for (const auto& e : d.embedded) out += "embedded " + FormatGuid(e.fvName) + " " + Printable(e.name) + "\n";
  for (const auto& n : d.nvram)
    out += "nvram " + Hex(n.offset, 8) + " " + std::to_string(n.blocks) + " " + Hex(n.blockSize) + " " + Printable(n.name) + "\n";
  for (const auto& r : d.regions) out += "region " + Hex(r.offset, 8) + " " + Hex(r.size, 8) + " " + Printable(r.name) + "\n";
  for (const auto& f : d.files) out += "file " + FormatGuid(f.name) + " " + Printable(f.label) + "\n";
  return out;
}

FlashDescription ParseFlashDescription(const std::string& text) {
  FlashDescription d;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) ReadLine(line, d);
  return d;
}

std::string DescribedFileLabel(const FlashDescription& d, const EFI_GUID& name) {
  for (const auto& f : d.files)
    if (GuidEqual(f.name, name)) return f.label;
  return "";
}

// A match on offset wins over one on fvName; among duplicates the first listed is taken.
std::optional<std::string> DescribedVolumeName(const FlashDescription& d, size_t offset, const std::optional<EFI_GUID>& fvName) {
  for (const auto& v : d.volumes)
    if (v.offset == offset) return v.name;
  if (fvName)
    for (const auto& e : d.embedded)
      if (GuidEqual(e.fvName, *fvName)) return e.name;
  return std::nullopt;
}

}  // namespace fwimage
