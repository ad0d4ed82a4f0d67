// GUIDs as text ("8C8CE578-8A3D-4F1C-9935-896185C32DD3"), as bytes, and by name.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "pi/guid.h"
#include "tools/fwimage/lib/bytes.h"

namespace fwimage {

// The file system of volumes that hold files or sections above 16 MiB.
inline constexpr EFI_GUID kFirmwareFileSystem3Guid = {0x5473C07A, 0x3DCB, 0x4DCA, {0xBD, 0x6F, 0x1E, 0x96, 0x89, 0xE7, 0x34, 0x9A}};
// GUID-defined sections whose data is followed by nothing but checked by a CRC32 in the header.
inline constexpr EFI_GUID kCrc32SectionGuid = {0xFC1BCDB0, 0x7D31, 0x49AA, {0x93, 0x6A, 0xA4, 0x60, 0x0D, 0x9D, 0xD0, 0x83}};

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
