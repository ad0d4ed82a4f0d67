#include "board/qemu/core/ui_name.h"

#include "board/qemu/core/debug_console.h"
#include "core/mem.h"
#include "pi/cert_block.h"
#include "pi/firmware_file.h"
#include "pi/section.h"

namespace board {

namespace {

constexpr UINT32 kMaxNameChars = 32;
constexpr UINT32 kHeader = 4;

UINT32 SectionSize(const UINT8* Header) { return Header[0] | ((UINT32)Header[1] << 8) | ((UINT32)Header[2] << 16); }

// The data of a signed section of Size bytes at Section: from DataOffset to its end.
bool SignedData(const UINT8* Section, UINT32 Size, const UINT8** Data, UINT32* Length) {
  constexpr UINT32 kFields = kHeader + 20;  // GUID, DataOffset, Attributes
  if (Section[3] != EFI_SECTION_GUID_DEFINED || Size < kFields ||
      !GuidEquals(reinterpret_cast<const EFI_GUID*>(Section + kHeader), &gEfiCertTypeRsa2048Sha256Guid))
    return false;
  const UINT32 offset = Section[kHeader + 16] | (UINT32)Section[kHeader + 17] << 8;
  if (offset < kFields || offset > Size) return false;
  *Data = Section + offset;
  *Length = Size - offset;
  return true;
}

// The name section in the file's own section stream, where the image builder puts it
// beside any compression section: looking there never decompresses the file again (a
// section search would open the compression first and not come back out). Returns its
// characters' address and count (bounded by the section), or null. A signed section's
// data lies in place after its cert block, so the name inside one is read there.
const UINT8* FindName(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE File, UINT32* Chars) {
  EFI_FV_FILE_INFO info{};
  if (PeiServices == nullptr || *PeiServices == nullptr || File == nullptr) return nullptr;
  if ((*PeiServices)->FfsGetFileInfo(File, &info) != EFI_SUCCESS || info.Buffer == nullptr) return nullptr;
  const UINT8* stream = static_cast<const UINT8*>(info.Buffer);
  UINT32 length = info.BufferSize;
  for (UINT32 at = 0; length - at >= kHeader && at < length;) {
    UINT32 size = SectionSize(stream + at);
    if (size < kHeader || size > length - at) return nullptr;
    if (SignedData(stream + at, size, &stream, &length)) {
      at = 0;
      continue;
    }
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

bool WriteUiName(TextWriter Out, const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE File) {
  UINT32 chars = 0;
  const UINT8* name = FindName(PeiServices, File, &chars);
  char text[kMaxNameChars];
  UINT32 printed = 0;
  for (; name != nullptr && printed < chars; printed++) {
    UINT16 c = name[2 * printed] | (UINT16)(name[2 * printed + 1] << 8);
    if (c == 0) break;
    text[printed] = c >= 0x20 && c < 0x7F ? (char)c : '?';
  }
  if (printed != 0) Out(text, printed);
  return printed != 0;
}

void PrintUiName(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE File) {
  if (!WriteUiName(DebugBytes, PeiServices, File)) DebugText("a file without a name");
}

}  // namespace board
