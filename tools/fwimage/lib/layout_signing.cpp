// [signing] of the layout description: which key signs, handed to what it signs.
#include "tools/fwimage/lib/layout_table.h"

namespace fwimage::layout_parse {

namespace {

// Hands the signing key to the files marked for signing and to the files that embed a marked
// volume, and fails when something is marked but no key is named. It must run after all volumes
// are parsed, since a file may embed a volume listed later.
bool SignsAnything(const LayoutSpec& spec) {
  for (const auto& v : spec.volumes) {
    if (v.sign) return true;
    for (const auto& f : v.files)
      if (f.sign) return true;
  }
  return false;
}

}  // namespace

void ParseSigning(const toml::table& root, LayoutSpec& spec, const LayoutOptions& opt) {
  if (const toml::node* n = root.get("signing")) {
    if (!n->is_table()) Fail("top level", "[signing] must be a table");
    Table t(*n->as_table(), "[signing]", {"key"});
    auto key = t.Str("key");
    if (!key) Fail("[signing]", "missing key (the private key file, PEM)");
    spec.signingKey = ExpandPath(*key, "[signing]", opt);
  }
  if (spec.signingKey.empty()) {
    // The reverse passes: a key that nothing uses is no error.
    if (SignsAnything(spec)) Fail("[signing]", "the layout signs files or volumes but names no key");
    return;
  }
  for (auto& v : spec.volumes) {
    if (v.sign && !v.embedded) Fail("volume '" + v.name + "'", "only an embedded volume is signed (as its image section)");
    for (auto& f : v.files) {
      if (f.sign) f.signKey = spec.signingKey;
      if (!f.fv) continue;
      // The embedding file gets the key, because the volume's signature is made around the image
      // section built there.
      for (const auto& inner : spec.volumes)
        if (inner.name == *f.fv && inner.sign) f.signVolumeKey = spec.signingKey;
    }
  }
}

}  // namespace fwimage::layout_parse
