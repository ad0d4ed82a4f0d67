/*
 * Gets a file's section stream from the core and returns the name's address inside it, without
 * copying.
 */
#include "board/qemu/core/ui_name.h"

#include "board/qemu/core/ui_section.h"
#include "pi/firmware_file.h"

namespace board {

// Chars is written only when a name is found.
const UINT8* FindFileName(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE File, UINT32* Chars) {
  EFI_FV_FILE_INFO info{};
  if (PeiServices == nullptr || *PeiServices == nullptr || File == nullptr) return nullptr;
  if ((*PeiServices)->FfsGetFileInfo(File, &info) != EFI_SUCCESS || info.Buffer == nullptr) return nullptr;
  return FindUiName(info.Buffer, info.BufferSize, Chars);
}

}  // namespace board
