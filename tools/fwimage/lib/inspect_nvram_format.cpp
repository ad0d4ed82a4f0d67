// The text `fwimage inspect` prints for a variable store.
#include "nvram/store_format.h"
#include "tools/fwimage/lib/inspect_nvram.h"

namespace fwimage {

namespace {

// Formats an already parsed store as a heading, one line per record and a closing line with the
// reason the walk ended. The record line is built from small helpers for the vendor, attributes
// and name, and is cut short when the record is damaged. Nothing here reads the image.
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += (char)c;
    } else if (c < 0x800) {
      // For example 0xE9 becomes the two bytes C3 A9.
      out += (char)(0xC0 | c >> 6);
      out += (char)(0x80 | (c & 0x3F));
    } else {
      out += (char)(0xE0 | c >> 12);
      out += (char)(0x80 | (c >> 6 & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string MapLine(const ParsedNvramStore& s) {
  if (!s.map) return "no block map";
  std::string out = "block map";
  if (!s.gap.declared) return out + ", no gap";
  out += ", gap [" + Hex(s.gap.start) + ", " + Hex(s.gap.end) + ") by " + s.gap.rule + " of entry " +
         std::to_string(s.gap.entry);
  return out + (s.gap.usable ? "" : " (unusable, ignored)") + "; not enumerable";
}

// Each flag adds a trailing comma and the last one is cut off: "BS,RT," becomes "BS,RT". Bits
// without a name here are not shown.
std::string Attributes(uint8_t a) {
  std::string out;
  if (a & NAME_BOOT_SERVICE) out += "BS,";
  if (a & NAME_RUNTIME) out += "RT,";
  if (a & NAME_TIME_AUTH) out += "TA,";
  return out.empty() ? "none" : out.substr(0, out.size() - 1);
}

// Without a key the record stores the GUID itself. An unresolved key prints by number, since its
// GUID would mislead.
std::string Vendor(const ParsedNvramRecord& r, const GuidNames& names) {
  if (!r.key) return GuidText(r.guid, names);
  if (!r.guidKnown) return "key " + Hex(*r.key, 2) + " (not in the table)";
  return "key " + Hex(*r.key, 2) + " = " + GuidText(r.guid, names);
}

std::string RecordLine(const ParsedNvramStore& s, const ParsedNvramRecord& r, const GuidNames& names) {
  std::string state = (r.state & RECORD_ACTIVE) ? "live" : "superseded";
  if (r.state & RECORD_EXTENDED) state += " extended";
  std::string out = "  record " + Hex(r.logical, 5) + " @" + Hex(s.offset + r.physical, 8) + " " + state + " size " +
                    Hex(r.size) + " header " + (r.headerOk ? "ok" : "BAD");
  // If the header alone ended the walk, the vendor fields hold only defaults.
  if (r.fieldsRead) out += " " + Vendor(r, names);
  // Name and data may be incomplete in a damaged record, so the line ends with the damage.
  if (!r.damage.empty()) return out + ": DAMAGED, " + r.damage + "\n";
  out += " \"" + Utf8(r.name) + "\"" + (r.narrow ? " narrow" : "") + " attributes " + Attributes(r.nameAttributes) +
         " data " + std::to_string(r.dataSize);
  if (!r.preview.empty()) {
    out += ":";
    // substr drops the "0x" prefix.
    for (uint8_t b : r.preview) out += " " + Hex(b, 2).substr(2);
    // The preview holds at most 16 bytes, so 20 bytes of data print 16 and the dots.
    if (r.dataSize > r.preview.size()) out += " ...";
  }
  return out + "\n";
}

}  // namespace

std::string FormatNvramStore(const ParsedNvramStore& s, const GuidNames& names) {
  std::string out = "nvram @" + Hex(s.offset, 8) + " " + std::to_string(s.geometry.blockCount) + " blocks of " +
                    Hex(s.geometry.blockSize) + ", " + MapLine(s) + "\n";
  for (const ParsedNvramRecord& r : s.records) out += RecordLine(s, r, names);
  out += "  end at logical " + Hex(s.end) + ": " + s.endReason + "\n";
  return out;
}

}  // namespace fwimage
