#include "board/qemu/dxe/fw_cfg_x64.h"

#include "core/processor.h"

namespace dxe {

namespace {

constexpr UINT16 kSelectorPort = 0x510;
constexpr UINT16 kDataPort = 0x511;
constexpr UINT16 kSignatureItem = 0x0000;
constexpr UINT16 kDirectoryItem = 0x0019;
constexpr UINT32 kNameSize = 56;

UINT32 ReadBigEndian(UINT32 Bytes) {
  UINT32 v = 0;
  for (UINT32 i = 0; i < Bytes; i++) v = v << 8 | PortRead8(kDataPort);
  return v;
}

bool Present() {
  PortWrite16(kSelectorPort, kSignatureItem);
  const char want[] = "QEMU";
  for (UINT32 i = 0; i < 4; i++)
    if (PortRead8(kDataPort) != (UINT8)want[i]) return false;
  return true;
}

// Reads the rest of a directory entry's name and compares it with Name.
bool NameMatches(const char* Name) {
  bool same = true, ended = false;
  for (UINT32 i = 0; i < kNameSize; i++) {
    const char c = (char)PortRead8(kDataPort);
    if (!ended && c != Name[i]) same = false;
    if (!ended && Name[i] == 0) ended = true;
  }
  return same && ended;
}

}  // namespace

INT32 ReadFwCfgFile(const char* Name, UINT8* Buffer, UINT32 Capacity) {
  if (!Present()) return -1;
  PortWrite16(kSelectorPort, kDirectoryItem);
  const UINT32 count = ReadBigEndian(4);
  for (UINT32 e = 0; e < count; e++) {
    const UINT32 size = ReadBigEndian(4);
    const UINT16 selector = (UINT16)ReadBigEndian(2);
    ReadBigEndian(2);
    if (!NameMatches(Name)) continue;
    const UINT32 n = size < Capacity ? size : Capacity;
    PortWrite16(kSelectorPort, selector);
    for (UINT32 i = 0; i < n; i++) Buffer[i] = PortRead8(kDataPort);
    return (INT32)n;
  }
  return -1;
}

}  // namespace dxe
