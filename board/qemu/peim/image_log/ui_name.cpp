#include "board/qemu/peim/image_log/ui_name.h"

#include "board/qemu/core/debug_console.h"
#include "pi/section.h"

namespace board {

namespace {

constexpr UINT32 kMaxNameChars = 32;

// Characters of the name in its section: the section's own size bounds the read. The header
// sits right before the data; a section large enough for the extended header form would not
// be a name, and such a header never reads back as a user-interface one here.
UINT32 NameChars(const UINT8* Data) {
  const UINT8* header = Data - 4;
  UINT32 size = header[0] | ((UINT32)header[1] << 8) | ((UINT32)header[2] << 16);
  if (header[3] != EFI_SECTION_USER_INTERFACE || size < 4 || size == 0xFFFFFF) return 0;
  UINT32 chars = (size - 4) / 2;
  return chars < kMaxNameChars ? chars : kMaxNameChars;
}

}  // namespace

void PrintUiName(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE File) {
  VOID* data = nullptr;
  UINT32 chars = 0;
  if ((*PeiServices)->FfsFindSectionData(PeiServices, EFI_SECTION_USER_INTERFACE, File, &data) == EFI_SUCCESS &&
      data != nullptr)
    chars = NameChars(static_cast<const UINT8*>(data));
  const UINT8* name = static_cast<const UINT8*>(data);
  UINT32 printed = 0;
  for (; printed < chars; printed++) {
    UINT16 c = name[2 * printed] | (UINT16)(name[2 * printed + 1] << 8);
    if (c == 0) break;
    DebugChar(c >= 0x20 && c < 0x7F ? (char)c : '?');
  }
  if (printed == 0) DebugText("a file without a name");
}

}  // namespace board
