#include "board/qemu/peim/image_log/ui_name.h"

#include "board/qemu/core/debug_console.h"
#include "pi/firmware_file.h"
#include "pi/section.h"

namespace board {

namespace {

constexpr UINT32 kMaxNameChars = 32;
constexpr UINT32 kHeader = 4;

UINT32 SectionSize(const UINT8* Header) { return Header[0] | ((UINT32)Header[1] << 8) | ((UINT32)Header[2] << 16); }

// The name section in the file's own section stream, where the image builder puts it
// beside any compression section: looking there never decompresses the file again (a
// section search would open the compression first and not come back out). Returns its
// characters' address and count (bounded by the section), or null.
const UINT8* FindName(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE File, UINT32* Chars) {
  EFI_FV_FILE_INFO info{};
  if ((*PeiServices)->FfsGetFileInfo(File, &info) != EFI_SUCCESS || info.Buffer == nullptr) return nullptr;
  const UINT8* stream = static_cast<const UINT8*>(info.Buffer);
  for (UINT32 at = 0; info.BufferSize - at >= kHeader && at < info.BufferSize;) {
    UINT32 size = SectionSize(stream + at);
    if (size < kHeader || size > info.BufferSize - at) return nullptr;
    if (stream[at + 3] == EFI_SECTION_USER_INTERFACE) {
      UINT32 chars = (size - kHeader) / 2;
      *Chars = chars < kMaxNameChars ? chars : kMaxNameChars;
      return stream + at + kHeader;
    }
    at += (size + 3) & ~3u;
  }
  return nullptr;
}

}  // namespace

void PrintUiName(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE File) {
  UINT32 chars = 0;
  const UINT8* name = FindName(PeiServices, File, &chars);
  UINT32 printed = 0;
  for (; name != nullptr && printed < chars; printed++) {
    UINT16 c = name[2 * printed] | (UINT16)(name[2 * printed + 1] << 8);
    if (c == 0) break;
    DebugChar(c >= 0x20 && c < 0x7F ? (char)c : '?');
  }
  if (printed == 0) DebugText("a file without a name");
}

}  // namespace board
