#include "board/qemu/core/ui_name.h"

#include "board/qemu/core/debug_console.h"
#include "board/qemu/core/ui_section.h"
#include "pi/firmware_file.h"

namespace board {

namespace {

// The file's name section (ui_section.h): its characters' address and count, or null.
const UINT8* FindName(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE File, UINT32* Chars) {
  EFI_FV_FILE_INFO info{};
  if (PeiServices == nullptr || *PeiServices == nullptr || File == nullptr) return nullptr;
  if ((*PeiServices)->FfsGetFileInfo(File, &info) != EFI_SUCCESS || info.Buffer == nullptr) return nullptr;
  return FindUiName(info.Buffer, info.BufferSize, Chars);
}

}  // namespace

bool WriteUiName(TextWriter Out, const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE File) {
  UINT32 chars = 0;
  const UINT8* name = FindName(PeiServices, File, &chars);
  char text[kMaxUiNameChars];
  UINT32 printed = 0;
  for (; name != nullptr && printed < chars; printed++) {
    UINT16 c = name[2 * printed] | (UINT16)(name[2 * printed + 1] << 8);
    if (c == 0) break;
    text[printed] = c >= 0x20 && c < 0x7F ? (char)c : '?';
  }
  if (printed != 0) Out(text, printed);
  return printed != 0;
}

}  // namespace board
