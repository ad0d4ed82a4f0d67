// GUIDs as text ("8C8CE578-8A3D-4F1C-9935-896185C32DD3"), as bytes, and by name.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "pi/guid.h"
#include "tools/fwimage/lib/bytes.h"

namespace fwimage {

// Extra names (from a layout file) on top of the built-in table.
using GuidNames = std::map<std::string, EFI_GUID>;

std::optional<EFI_GUID> ParseGuid(const std::string& text);  // registry form only
EFI_GUID GuidOf(const std::string& text);                    // throws Error on bad text
std::string FormatGuid(const EFI_GUID& g);                   // upper-case registry form
Bytes GuidBytes(const EFI_GUID& g);                          // the 16 bytes as stored
EFI_GUID GuidAt(const Bytes& b, size_t at);                  // throws Error when out of range
bool GuidEqual(const EFI_GUID& a, const EFI_GUID& b);
bool GuidLess(const EFI_GUID& a, const EFI_GUID& b);

// Resolves a registry-form GUID, or a name from `extra`, or a built-in name (the PPI and
// file-system GUIDs of include/pi, e.g. "gEfiPeiStallPpiGuid", also accepted without the
// leading "g" and the trailing "Guid"/"PpiGuid", e.g. "EfiPeiStall").
std::optional<EFI_GUID> ResolveGuid(const std::string& nameOrGuid, const GuidNames& extra = {});
// Name of a known GUID ("gEfiPeiStallPpiGuid"), looked up in `extra` first; empty if unknown.
std::string GuidName(const EFI_GUID& g, const GuidNames& extra = {});
// The name when known, else the registry form.
std::string GuidText(const EFI_GUID& g, const GuidNames& extra = {});
const GuidNames& BuiltinGuidNames();

}  // namespace fwimage
