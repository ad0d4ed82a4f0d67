// The name section among a file's sections, found without opening any of them: for the
// status listener's file names and the image log's lines. Inline: each user gets a copy
// fitted to it (the core's listener stays as small as with a reader of its own).
#pragma once

#include "core/mem.h"
#include "pi/cert_block.h"
#include "pi/section.h"

namespace board {

constexpr UINT32 kMaxUiNameChars = 32;
constexpr UINT32 kUiHeader = 4;

inline UINT32 UiSectionSize(const UINT8* Header) {
  return Header[0] | ((UINT32)Header[1] << 8) | ((UINT32)Header[2] << 16);
}

// The data of a signed section of Size bytes at Section: from DataOffset to its end.
inline bool UiSignedData(const UINT8* Section, UINT32 Size, const UINT8** Data, UINT32* Length) {
  constexpr UINT32 kFields = kUiHeader + 20;  // GUID, DataOffset, Attributes
  if (Section[3] != EFI_SECTION_GUID_DEFINED || Size < kFields ||
      !GuidEquals(reinterpret_cast<const EFI_GUID*>(Section + kUiHeader), &gEfiCertTypeRsa2048Sha256Guid))
    return false;
  const UINT32 offset = Section[kUiHeader + 16] | (UINT32)Section[kUiHeader + 17] << 8;
  if (offset < kFields || offset > Size) return false;
  *Data = Section + offset;
  *Length = Size - offset;
  return true;
}

// The name section in a file's section stream (Size bytes at Sections, as FfsGetFileInfo
// gives them), where the image builder puts it beside any compression section: looking
// there never decompresses the file again (a section search would open the compression
// first and not come back out). Returns its UCS-2 characters' address and count (bounded
// by the section, kMaxUiNameChars at most), or null. A signed section's data lies in place
// after its cert block, so the name inside one is read there.
inline const UINT8* FindUiName(const VOID* Sections, UINT32 Size, UINT32* Chars) {
  const UINT8* stream = static_cast<const UINT8*>(Sections);
  UINT32 length = Size;
  for (UINT32 at = 0; length - at >= kUiHeader && at < length;) {
    UINT32 size = UiSectionSize(stream + at);
    if (size < kUiHeader || size > length - at) return nullptr;
    if (UiSignedData(stream + at, size, &stream, &length)) {
      at = 0;
      continue;
    }
    if (stream[at + 3] == EFI_SECTION_USER_INTERFACE) {
      UINT32 chars = (size - kUiHeader) / 2;
      *Chars = chars < kMaxUiNameChars ? chars : kMaxUiNameChars;
      return stream + at + kUiHeader;
    }
    at += (size + 3) & ~3u;
  }
  return nullptr;
}

}  // namespace board
