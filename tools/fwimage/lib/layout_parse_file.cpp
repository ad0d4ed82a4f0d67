// [[volume.file]] tables of the layout description: what a file holds and how it is placed.
#include "pi/section.h"
#include "tools/fwimage/lib/ffs.h"
#include "tools/fwimage/lib/layout_table.h"

namespace fwimage::layout_parse {

namespace {

// Reads one file table of a volume into a LayoutFile and rejects combinations of keys that cannot
// be built. ParseFile settles name, label and type first, because messages and the dependency
// rules rest on them. Helpers then read the encapsulation and dependency keys, and CheckFile
// judges the finished record. Paths are only expanded here; the images and data behind them are
// read when the file is prepared.
const std::set<std::string> kFileKeys = {
    "name",  "label", "type",     "pe",    "te",      "xip",    "align",     "depex",       "pei_depex",
    "dxe_depex", "raw", "compress", "compression", "position_bits", "guided", "guided_attributes", "ui", "fv",
    "version", "build", "top", "checksum", "fixed", "sign", "trusted_keys"};

bool DxeFile(uint8_t type) { return type == EFI_FV_FILETYPE_DRIVER; }
// A combined file can carry both expressions, so it passes here but not in DxeFile. For it, plain
// depex means the PEI expression, and the DXE one must come as dxe_depex.
bool TakesDxeDepex(uint8_t type) { return type == EFI_FV_FILETYPE_DRIVER || type == EFI_FV_FILETYPE_COMBINED_PEIM_DRIVER; }

// `depex` is the PEI expression, except in a DXE driver; pei_depex and dxe_depex say which.
void ParseDepex(const Table& t, LayoutFile& f) {
  if (t.Has("depex") && (t.Has("pei_depex") || t.Has("dxe_depex")))
    Fail(f.where, "give depex, or pei_depex and dxe_depex");
  auto depex = t.Str("depex");
  (DxeFile(f.type) ? f.dxeDepex : f.peiDepex) = depex;
  if (auto d = t.Str("pei_depex")) {
    if (DxeFile(f.type)) Fail(f.where, "a DXE driver takes no PEI dependency expression");
    f.peiDepex = d;
  }
  if (auto d = t.Str("dxe_depex")) {
    if (!TakesDxeDepex(f.type)) Fail(f.where, "only DRIVER and COMBINED_PEIM_DRIVER files take a DXE dependency expression");
    f.dxeDepex = d;
  }
}

uint16_t GuidedAttributes(const Table& t, const std::string& where) {
  uint16_t bits = 0;
  for (const std::string& name : t.StrList("guided_attributes")) {
    if (name == "PROCESSING_REQUIRED") bits |= EFI_GUIDED_SECTION_PROCESSING_REQUIRED;
    else if (name == "AUTH_STATUS_VALID") bits |= EFI_GUIDED_SECTION_AUTH_STATUS_VALID;
    else Fail(where, "unknown GUID-defined section attribute '" + name + "'");
  }
  return bits;
}

void ParseEncapsulation(const Table& t, LayoutFile& f) {
  f.compress = t.Bool("compress").value_or(false);
  f.compression = t.Bounded<uint8_t>("compression", 1).value_or(1);
  if (auto bits = t.Int("position_bits")) {
    if (*bits != 4 && *bits != 5) Fail(f.where, "position_bits must be 4 (the published form) or 5");
    // The width concerns only the type-1 stream, so it is refused without compress = true as well
    // as with compression = 0.
    if (!f.compress || f.compression != EFI_STANDARD_COMPRESSION) Fail(f.where, "position_bits applies to compression = 1");
    f.positionBits = (uint8_t)*bits;
  }
  f.guided = t.Str("guided");
  // Presence decides, not content. An empty list stores 0 and so clears the bits, while an absent
  // key leaves the field unset and the builder picks AUTH_STATUS_VALID for crc32 or
  // PROCESSING_REQUIRED for another GUID.
  if (t.Has("guided_attributes")) {
    if (!f.guided) Fail(f.where, "guided_attributes needs guided");
    f.guidedAttributes = GuidedAttributes(t, f.where);
  }
}

void CheckFile(const LayoutFile& f) {
  const std::string& where = f.where;
  if ((f.te || f.xip) && f.pe.empty()) Fail(where, "te and xip need a pe image");
  // Such an image is rebased to the address where its first byte lies in flash, so its bytes must
  // be stored there unchanged.
  if (f.xip && (f.compress || f.guided)) Fail(where, "an execute-in-place image cannot be compressed or GUID-encapsulated");
  // raw is left out because a RAW file may consist of it; the pad file check below tests it
  // separately.
  bool sections = !f.pe.empty() || f.peiDepex || f.dxeDepex || f.ui || f.fv || f.compress || f.version || f.guided;
  if (f.type == EFI_FV_FILETYPE_RAW && sections) Fail(where, "a RAW file holds only its raw data");
  if (f.type == EFI_FV_FILETYPE_RAW && f.raw.empty() && f.trustedKeys.empty())
    Fail(where, "a RAW file needs raw = \"path\" or trusted_keys");
  if (!f.trustedKeys.empty() && (f.type != EFI_FV_FILETYPE_RAW || !f.raw.empty()))
    Fail(where, "trusted_keys makes the whole content of a RAW file");
  // Signing wraps the finished stream and moves the image by the wrapper's header, while the
  // image's placement is worked out from its pad and section header alone. An embedded volume is
  // still allowed, since Build adds that shift to its offset.
  if (f.sign && (f.xip || f.align || f.type == EFI_FV_FILETYPE_RAW))
    Fail(where, "a signed file is neither RAW, nor run in place, nor aligned");
  if (f.type == EFI_FV_FILETYPE_FFS_PAD && (sections || !f.raw.empty()))
    Fail(where, "a pad file carries no content: no sections and no raw data");
  if (f.build && !f.version) Fail(where, "build needs version");
}

}  // namespace

LayoutFile ParseFile(const toml::table& raw, const std::string& where, const LayoutSpec& spec, const LayoutOptions& opt) {
  Table t(raw, where, kFileKeys);
  LayoutFile f;
  f.where = where;
  auto name = t.Str("name");
  if (!name) Fail(where, "missing name (the file's GUID)");
  // Labels are not in spec.names at this point, so a file cannot be named by another file's label.
  f.name = Guid(t, *name, spec.names);
  f.label = t.Str("label").value_or("");
  // Messages name the file as well as its place: its label, else its UI name, else its GUID.
  std::string shown = !f.label.empty() ? f.label : t.Str("ui").value_or(FormatGuid(f.name));
  // Gives, for example, "volume 'MAIN' file 2 ('Shell')". CheckFile and the later stages report
  // this form, while path errors in this function carry the shorter one.
  f.where = where + " ('" + shown + "')";
  std::string type = t.Str("type").value_or("FREEFORM");
  auto code = FileTypeFromName(type);
  if (!code) Fail(where, "unknown file type '" + type + "'");
  f.type = *code;
  if (auto p = t.Str("pe")) f.pe = ExpandPath(*p, where, opt);
  if (auto p = t.Str("raw")) f.raw = ExpandPath(*p, where, opt);
  f.te = t.Bool("te").value_or(false);
  f.xip = t.Bool("xip").value_or(false);
  f.top = t.Bool("top").value_or(false);
  f.checksum = t.Bool("checksum").value_or(true);
  f.fixed = t.Bool("fixed").value_or(false);
  // Stays unset when absent, which lets an execute-in-place image choose: 32 for TE, its section
  // alignment for PE. The limit is 16 MiB.
  f.align = t.Bounded<size_t>("align", 1u << 24);
  ParseEncapsulation(t, f);
  ParseDepex(t, f);
  f.ui = t.Str("ui");
  f.fv = t.Str("fv");
  f.version = t.Str("version");
  f.build = t.Bounded<uint16_t>("build", 0xFFFF).value_or(0);
  f.sign = t.Bool("sign").value_or(false);
  for (const std::string& k : t.StrList("trusted_keys")) f.trustedKeys.push_back(ExpandPath(k, where, opt));
  CheckFile(f);
  return f;
}

}  // namespace fwimage::layout_parse
