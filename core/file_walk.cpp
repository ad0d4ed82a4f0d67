// Files follow each other at 8-byte steps; the walk trusts no size it reads.
#include "core/file_walk.h"

#include "core/mem.h"
#include "core/services_anchor.h"
#include "core/volumes.h"

namespace {

constexpr UINT64 FILE_HEADER_BYTES = sizeof(EFI_FFS_FILE_HEADER);

// Rounds up to the next multiple of 8: 29 becomes 32, and 32 stays 32. The 64-bit type keeps the
// added 7 from wrapping a 32-bit file size.
UINT64 Align8(UINT64 Value) { return (Value + 7) & ~7ull; }

// Checks nothing; the caller must know that a whole header fits at Offset before reading through
// the result.
const UnalignedFfsFileHeader* FileAt(const EFI_FIRMWARE_VOLUME_HEADER* Volume, UINT64 Offset) {
  return reinterpret_cast<const UnalignedFfsFileHeader*>(reinterpret_cast<const UINT8*>(Volume) + Offset);
}

// The header checksum covers the header with the file checksum and the state left out:
// every byte is summed and those two taken back, no test per byte. The sum is taken from
// two dword sums: Even adds the even bytes of each dword in two 16-bit lanes, which six
// dwords cannot overflow; All minus Even then holds the odd bytes' sums at bits 8 and 24,
// each exact in its low 8 bits, which is all a byte sum keeps.
bool HeaderChecksumOk(const UnalignedFfsFileHeader* File) {
  const UINT8* bytes = reinterpret_cast<const UINT8*>(File);
  UINT32 all = 0, even = 0;
#pragma clang loop unroll(full)
  for (UINT32 i = 0; i < FILE_HEADER_BYTES; i += 4) {
    UINT32 dword;
    __builtin_memcpy(&dword, bytes + i, sizeof dword);
    all += dword;
    even += dword & 0x00FF00FFu;
  }
  const UINT32 odd = all - even;
  const UINT32 total = even + (even >> 16) + (odd >> 8) + (odd >> 24) - File->IntegrityCheck.File - File->State;
  return (UINT8)total == 0;
}

// The first file follows the extended header when there is one, which must then lie inside.
// Last is where a file header would no longer fit (the walk's length less one header).
bool FirstFileOffset(const EFI_FIRMWARE_VOLUME_HEADER* Volume, UINT32 Last, UINT32* Offset) {
  const UINT32 at = Volume->ExtHeaderOffset;
  if (at == 0) {
    *Offset = Volume->HeaderLength;
    return *Offset < Last;
  }
  if (at + (UINT32)sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER) > Last + (UINT32)FILE_HEADER_BYTES) {
    return false;
  }
  const auto* ext = reinterpret_cast<const UnalignedVolumeExtHeader*>(reinterpret_cast<const UINT8*>(Volume) + at);
  // Compared before it is added, so a huge size cannot wrap to a low offset.
  if (at >= Last || ext->ExtHeaderSize >= Last - at) {
    return false;
  }
  *Offset = at + ext->ExtHeaderSize;
  return true;
}

// Where the search resumes: the first file, or the file after the given one; false when that
// lies where no file header fits any more (at or past Last).
__attribute__((always_inline)) inline bool StartOffset(const EFI_FIRMWARE_VOLUME_HEADER* Volume, UINT32 Last,
                                                       const EFI_GUID* Name, EFI_PEI_FILE_HANDLE Handle,
                                                       UINT32* Offset) {
  if (Name != nullptr || Handle == nullptr) {
    return FirstFileOffset(Volume, Last, Offset);
  }
  const UINTN at = reinterpret_cast<UINTN>(Handle) - reinterpret_cast<UINTN>(Volume);
  if (reinterpret_cast<UINTN>(Handle) < reinterpret_cast<UINTN>(Volume) || at > Last) {
    return false;
  }
  const UINT32 size = FfsFileSize(FileAt(Volume, at));
  if (size < FILE_HEADER_BYTES || Align8(size) >= Last - (UINT32)at) {
    return false;
  }
  *Offset = (UINT32)at + (UINT32)Align8(size);
  return true;
}

// VolumeExtent, inline in the walk.
__attribute__((always_inline)) inline UINT64 ExtentOf(const EFI_FIRMWARE_VOLUME_HEADER* Volume) {
  const UINT64 length = Volume->FvLength;
  const UINT64 room = (UINT64)(UINTN)-1 - reinterpret_cast<UINTN>(Volume);  // one byte short
  return length != 0 && length - 1 > room ? 0 : length;
}

// Inline in the walk, which reads one state a file.
__attribute__((always_inline)) inline UINT8 StateBit(const EFI_FIRMWARE_VOLUME_HEADER* Volume,
                                                     const UnalignedFfsFileHeader* File) {
  UINT8 state = File->State;
  if ((Volume->Attributes & EFI_FVB2_ERASE_POLARITY) != 0) {
    state = (UINT8)~state;
  }
  // The highest bit set is the state that counts.
  return state == 0 ? 0 : (UINT8)(0x80000000u >> __builtin_clz((UINT32)state));
}

// Name, when given, decides alone and FileType is ignored. A PEIM search also notes the a priori
// file as a side effect but answers false for it, so the walk continues to the next PEIM.
bool Matches(const UnalignedFfsFileHeader* File, const EFI_GUID* Name, UINT8 FileType, EFI_PEI_FILE_HANDLE* Apriori) {
  if (Name != nullptr) {
    return GuidEquals(&File->Name, Name);
  }
  if (FileType == SEARCH_PEIMS) {
    if (File->Type == EFI_FV_FILETYPE_PEIM || File->Type == EFI_FV_FILETYPE_COMBINED_PEIM_DRIVER) {
      return true;
    }
    if (Apriori != nullptr && File->Type == EFI_FV_FILETYPE_FREEFORM &&
        GuidEquals(&File->Name, &gPeiAprioriFileNameGuid)) {
      *Apriori = const_cast<UnalignedFfsFileHeader*>(File);
    }
    return false;
  }
  return FileType == EFI_FV_FILETYPE_ALL || File->Type == FileType;
}

}  // namespace

UINT64 VolumeExtent(const EFI_FIRMWARE_VOLUME_HEADER* Volume) { return ExtentOf(Volume); }

UINT8 FileStateBit(const EFI_FIRMWARE_VOLUME_HEADER* Volume, const UnalignedFfsFileHeader* File) {
  return StateBit(Volume, File);
}

namespace {

// Where a walk that goes on past its matches keeps them: up to Max, Count of them so far.
struct FileList {
  EFI_PEI_FILE_HANDLE* Files;
  UINT32 Count;
  UINT32 Max;
};

// The walk of WalkFiles; with List, every match is kept there and the walk goes on until the
// list is full (EFI_SUCCESS) or the volume's files end (EFI_NOT_FOUND), just as calls that
// each resume after the last match would. One copy of the loop serves both.
__attribute__((noinline)) EFI_STATUS Scan(const EFI_FIRMWARE_VOLUME_HEADER* Volume, const EFI_GUID* Name,
                                          UINT8 FileType, EFI_PEI_FILE_HANDLE* FileHandle,
                                          EFI_PEI_FILE_HANDLE* Apriori, FileList* List) {
  // A volume fits the address space after its base, so its offsets fit 32 bits; the walk
  // counts in them. Last is where a file header would no longer fit.
  const UINT64 extent = ExtentOf(Volume);
  const UINT32 length = extent > 0xFFFFFFFFull ? 0xFFFFFFFFu : (UINT32)extent;
  UINT32 start = 0;
  if (length <= FILE_HEADER_BYTES) {
    return EFI_NOT_FOUND;
  }
  const UINT32 last = length - (UINT32)FILE_HEADER_BYTES;
  if (!StartOffset(Volume, last, Name, *FileHandle, &start)) {
    return EFI_NOT_FOUND;
  }
  for (UINT32 offset = start;;) {
    const UnalignedFfsFileHeader* file = FileAt(Volume, offset);
    const UINT8 state = StateBit(Volume, file);
    const UINT32 size = FfsFileSize(file);
    UINT32 step = (UINT32)FILE_HEADER_BYTES;
    if (state != EFI_FILE_HEADER_INVALID) {
      // A size that cannot hold the header would never advance: it ends the list.
      if (size < FILE_HEADER_BYTES) {
        return EFI_NOT_FOUND;
      }
      if (state != EFI_FILE_DELETED) {
        if (state != EFI_FILE_DATA_VALID && state != EFI_FILE_MARKED_FOR_UPDATE) {
          return EFI_NOT_FOUND;
        }
        if (!HeaderChecksumOk(file) || size > length - offset) {
          return EFI_NOT_FOUND;
        }
        if (Matches(file, Name, FileType, Apriori)) {
          *FileHandle = const_cast<UnalignedFfsFileHeader*>(file);
          if (List == nullptr) return EFI_SUCCESS;
          List->Files[List->Count++] = *FileHandle;
          if (List->Count >= List->Max) return EFI_SUCCESS;
        }
      }
      // A deleted file's size is unchecked: compared before it is rounded, it cannot wrap.
      if (size >= last - offset) {
        return EFI_NOT_FOUND;
      }
      step = (size + 7u) & ~7u;
    }
    if (step >= last - offset) {
      return EFI_NOT_FOUND;
    }
    offset += step;
  }
}

}  // namespace

EFI_STATUS WalkFiles(const EFI_FIRMWARE_VOLUME_HEADER* Volume, const EFI_GUID* Name, UINT8 FileType,
                     EFI_PEI_FILE_HANDLE* FileHandle, EFI_PEI_FILE_HANDLE* Apriori) {
  return Scan(Volume, Name, FileType, FileHandle, Apriori, nullptr);
}

UINT32 CollectFiles(const EFI_FIRMWARE_VOLUME_HEADER* Volume, UINT8 FileType, EFI_PEI_FILE_HANDLE* Files, UINT32 Max,
                    EFI_PEI_FILE_HANDLE* Apriori) {
  if (Max == 0) return 0;
  FileList list = {Files, 0, Max};
  EFI_PEI_FILE_HANDLE file = nullptr;
  Scan(Volume, nullptr, FileType, &file, Apriori, &list);
  return list.Count;
}

EFI_STATUS EFIAPI FfsFindNextFile(const EFI_PEI_SERVICES**, EFI_FV_FILETYPE SearchType, EFI_PEI_FV_HANDLE VolumeHandle,
                                  EFI_PEI_FILE_HANDLE* FileHandle) {
  if (VolumeHandle == nullptr || FileHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return WalkFiles(static_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(VolumeHandle), nullptr, SearchType, FileHandle,
                   nullptr);
}

EFI_STATUS EFIAPI FfsFindFileByName(const EFI_GUID* FileName, EFI_PEI_FV_HANDLE VolumeHandle,
                                    EFI_PEI_FILE_HANDLE* FileHandle) {
  if (FileName == nullptr || VolumeHandle == nullptr || FileHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS status =
      WalkFiles(static_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(VolumeHandle), FileName, 0, FileHandle, nullptr);
  if (EfiError(status)) {
    *FileHandle = nullptr;
  }
  return status;
}

EFI_STATUS EFIAPI FfsGetFileInfo(EFI_PEI_FILE_HANDLE FileHandle, EFI_FV_FILE_INFO* FileInfo) {
  const EFI_FIRMWARE_VOLUME_HEADER* volume = nullptr;
  UINT64 length = 0;
  if (FileHandle == nullptr || FileInfo == nullptr ||
      !VolumeContaining(PrivateFromServices(ReadServicesAnchor()), reinterpret_cast<UINTN>(FileHandle), &volume,
                        &length)) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT64 at = reinterpret_cast<UINTN>(FileHandle) - reinterpret_cast<UINTN>(volume);
  const auto* file = static_cast<const UnalignedFfsFileHeader*>(FileHandle);
  if (length < FILE_HEADER_BYTES || at > length - FILE_HEADER_BYTES) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT8 state = FileStateBit(volume, file);
  const UINT32 size = FfsFileSize(file);
  if ((state != EFI_FILE_DATA_VALID && state != EFI_FILE_MARKED_FOR_UPDATE) || size < FILE_HEADER_BYTES ||
      size > length - at) {
    return EFI_INVALID_PARAMETER;
  }
  FileInfo->FileName = file->Name;
  FileInfo->FileType = file->Type;
  FileInfo->FileAttributes = file->Attributes;
  FileInfo->Buffer = const_cast<UINT8*>(reinterpret_cast<const UINT8*>(file) + FILE_HEADER_BYTES);
  FileInfo->BufferSize = size - (UINT32)FILE_HEADER_BYTES;
  return EFI_SUCCESS;
}
