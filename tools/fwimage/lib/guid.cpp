/*
 * Converts GUIDs between registry text, their 16 stored bytes and known names. Comparison goes
 * through the stored bytes, so equality and order do not depend on struct layout. Lookups work
 * both ways, from a name or text to a GUID and from a GUID to a name, and both consult the
 * caller's names before the built-in table. That table is created on first use and does not change
 * afterwards. Bad text gives an empty optional from the parser, while the throwing variant turns
 * it into an Error.
 */
#include "tools/fwimage/lib/guid.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "pi/flash_layout.h"

namespace fwimage {

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // The cast matters because toupper is undefined for negative char values.
  c = (char)std::toupper((unsigned char)c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<EFI_GUID> ParseGuid(const std::string& text) {
  // 8-4-4-4-12 hex digits.
  if (text.size() != 36) return std::nullopt;
  uint8_t raw[16];  // in text order
  size_t n = 0;
  // The digit groups all have even length, so a pair does not straddle a dash and i + 1 stays
  // inside the 36 characters. A dash in any other place fails as a digit, and the 32 digits fill
  // raw exactly.
  for (size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      i++;
      continue;
    }
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    raw[n++] = (uint8_t)(hi << 4 | lo);
    i += 2;
  }
  EFI_GUID g{};
  // Text shows the three numeric fields with the highest byte first, so "8C8CE578" gives
  // 0x8C8CE578. Data4 is plain bytes and is copied as written.
  g.Data1 = (uint32_t)raw[0] << 24 | (uint32_t)raw[1] << 16 | (uint32_t)raw[2] << 8 | raw[3];
  g.Data2 = (uint16_t)(raw[4] << 8 | raw[5]);
  g.Data3 = (uint16_t)(raw[6] << 8 | raw[7]);
  std::memcpy(g.Data4, raw + 8, 8);
  return g;
}

EFI_GUID GuidOf(const std::string& text) {
  auto g = ParseGuid(text);
  if (!g) throw Error("not a GUID: '" + text + "'");
  return *g;
}

std::string FormatGuid(const EFI_GUID& g) {
  // The text takes 36 characters and a terminator.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", (unsigned)g.Data1,
                (unsigned)g.Data2, (unsigned)g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

Bytes GuidBytes(const EFI_GUID& g) {
  Bytes b(16);
  PutU32(b, 0, g.Data1);
  PutU16(b, 4, g.Data2);
  PutU16(b, 6, g.Data3);
  std::memcpy(b.data() + 8, g.Data4, 8);
  return b;
}

EFI_GUID GuidAt(const Bytes& b, size_t at) {
  // Covers all 16 bytes up front; the memcpy below makes no range check of its own.
  if (!InRange(b.size(), at, 16)) throw Error("GUID at " + Hex(at) + " past the end");
  EFI_GUID g{};
  g.Data1 = U32At(b, at);
  g.Data2 = U16At(b, at + 4);
  g.Data3 = U16At(b, at + 6);
  std::memcpy(g.Data4, b.data() + at + 8, 8);
  return g;
}

bool GuidEqual(const EFI_GUID& a, const EFI_GUID& b) { return GuidBytes(a) == GuidBytes(b); }
// A byte-by-byte order that suits sorting but need not match the order of the printed texts.
bool GuidLess(const EFI_GUID& a, const EFI_GUID& b) { return GuidBytes(a) < GuidBytes(b); }

// The map is sorted by name, so where a GUID has two names in it, GuidName finds the
// alphabetically first.
const GuidNames& BuiltinGuidNames() {
  static const GuidNames table = {
      {"gEfiPeiLoadFilePpiGuid", gEfiPeiLoadFilePpiGuid},
      {"gEfiPeiSecurity2PpiGuid", gEfiPeiSecurity2PpiGuid},
      {"gEfiPeiFirmwareVolumeInfoPpiGuid", gEfiPeiFirmwareVolumeInfoPpiGuid},
      {"gEfiPeiMemoryDiscoveredPpiGuid", gEfiPeiMemoryDiscoveredPpiGuid},
      {"gEfiDxeIplPpiGuid", gEfiDxeIplPpiGuid},
      {"gEfiPeiStatusCodePpiGuid", gEfiPeiStatusCodePpiGuid},
      {"gEfiPeiResetPpiGuid", gEfiPeiResetPpiGuid},
      {"gEfiPeiStallPpiGuid", gEfiPeiStallPpiGuid},
      {"gEfiPeiDecompressPpiGuid", gEfiPeiDecompressPpiGuid},
      {"gEfiPeiCpuIoPpiInstalledGuid", gEfiPeiCpuIoPpiInstalledGuid},
      {"gEfiPeiPciCfg2PpiGuid", gEfiPeiPciCfg2PpiGuid},
      {"gEfiPeiReadOnlyVariable2PpiGuid", gEfiPeiReadOnlyVariable2PpiGuid},
      {"gEfiPeiReadOnlyVariablePpiGuid", gEfiPeiReadOnlyVariablePpiGuid},
      {"gLastLoadedImagePpiGuid", gLastLoadedImagePpiGuid},
      {"gEfiPeiBootInRecoveryModePpiGuid",
       {0x17EE496A, 0xD8E4, 0x4B9A, {0x94, 0xD1, 0xCE, 0x82, 0x72, 0x30, 0x08, 0x50}}},
      {"gEfiFirmwareFileSystem2Guid", gEfiFirmwareFileSystem2Guid},
      {"gPeiAprioriFileNameGuid", gPeiAprioriFileNameGuid},
      {"FLASH_LAYOUT_FILE_GUID", FLASH_LAYOUT_FILE_GUID},
      {"FLASH_LAYOUT_SECTION_GUID", FLASH_LAYOUT_SECTION_GUID},
      {"gEfiFfsVolumeTopFileGuid",
       {0x1BA0062E, 0xC779, 0x4582, {0x85, 0x66, 0x33, 0x6A, 0xE8, 0xF7, 0x8F, 0x09}}},
      {"gEfiFirmwareFileSystem3Guid", kFirmwareFileSystem3Guid},
      {"gEfiCrc32GuidedSectionExtractionGuid", kCrc32SectionGuid},
  };
  return table;
}

// "gEfiPeiStallPpiGuid" is also known as "EfiPeiStallPpi", "EfiPeiStall".
static std::optional<EFI_GUID> ShortName(const std::string& want) {
  for (const auto& [name, g] : BuiltinGuidNames()) {
    std::string s = name;
    if (s.size() > 1 && s[0] == 'g') s = s.substr(1);
    if (s == want) return g;
    // Both endings are tried on the full name: "EfiPeiStallPpiGuid" yields "EfiPeiStallPpi" and
    // then "EfiPeiStall". Matching is case-sensitive, so names ending in "_GUID" have no short
    // form.
    for (const char* tail : {"Guid", "PpiGuid"}) {
      size_t n = std::strlen(tail);
      if (s.size() > n && s.compare(s.size() - n, n, tail) == 0 && s.substr(0, s.size() - n) == want)
        return g;
    }
  }
  return std::nullopt;
}

// The order sets the precedence: text that parses as a GUID is not looked up as a name, an extra
// name overrides a built-in one, and short forms come last. Short forms exist for built-in names,
// not for extra ones.
std::optional<EFI_GUID> ResolveGuid(const std::string& nameOrGuid, const GuidNames& extra) {
  if (auto g = ParseGuid(nameOrGuid)) return g;
  if (auto it = extra.find(nameOrGuid); it != extra.end()) return it->second;
  const auto& builtin = BuiltinGuidNames();
  if (auto it = builtin.find(nameOrGuid); it != builtin.end()) return it->second;
  return ShortName(nameOrGuid);
}

// With two tables in this order, a name from the caller hides the built-in name of the same GUID.
std::string GuidName(const EFI_GUID& g, const GuidNames& extra) {
  for (const GuidNames* table : {&extra, &BuiltinGuidNames()})
    for (const auto& [name, value] : *table)
      if (GuidEqual(g, value)) return name;
  return "";
}

std::string GuidText(const EFI_GUID& g, const GuidNames& extra) {
  std::string n = GuidName(g, extra);
  return n.empty() ? FormatGuid(g) : n;
}

}  // namespace fwimage
