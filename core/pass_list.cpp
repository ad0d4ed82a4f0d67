// The order in which the PEIMs of one volume are dispatched.
#include "core/dispatcher.h"
#include "core/file_walk.h"
#include "core/mem.h"
#include "core/section_search.h"

namespace {

// Guids points into the file itself, not at a copy, and is null when Count is 0.
struct AprioriList {
  const UINT8* Guids;
  UINT32 Count;
};

// The GUIDs of the a priori file: (file size - 20) / 16 of them, but never more than its
// raw section holds, so that a file with further sections is not read past its end.
AprioriList ReadApriori(const EFI_PEI_SERVICES** ps, EFI_PEI_FILE_HANDLE File) {
  VOID* data = nullptr;
  if (File == nullptr || EfiError(FfsFindSectionData(ps, EFI_SECTION_RAW, File, &data))) return {nullptr, 0};
  UINT32 fileSize = FfsFileSize(static_cast<const EFI_FFS_FILE_HEADER*>(File));
  // The data pointer lies just past the 4-byte section header, so stepping back 4 reaches its
  // 24-bit little-endian size, which includes the header.
  auto* section = reinterpret_cast<const EFI_COMMON_SECTION_HEADER*>(static_cast<UINT8*>(data) - 4);
  UINT32 sectionSize = (UINT32)section->Size[0] | ((UINT32)section->Size[1] << 8) | ((UINT32)section->Size[2] << 16);
  // The smaller count wins: an 84-byte file gives (84 - 20) / 16 = 4, but a section size of 52 has
  // room for (52 - 4) / 16 = 3, so 3 are used.
  UINT32 count = fileSize >= 20 ? (fileSize - 20) / 16 : 0;
  UINT32 room = sectionSize >= 4 ? (sectionSize - 4) / 16 : 0;
  return {static_cast<const UINT8*>(data), count < room ? count : room};
}

UINT32 CollectPeims(const EFI_FIRMWARE_VOLUME_HEADER* Volume, EFI_PEI_FILE_HANDLE* Found,
                    EFI_PEI_FILE_HANDLE* Apriori) {
  UINT32 n = 0;
  EFI_PEI_FILE_HANDLE file = nullptr;
  // The bound is tested first, so a full volume ends the walk before Found can overflow.
  while (n < MAX_PEIMS_PER_FV && !EfiError(WalkFiles(Volume, nullptr, SEARCH_PEIMS, &file, Apriori))) {
    Found[n++] = file;
  }
  return n;
}

}  // namespace

void BuildPassList(CorePrivateData* Private, DispatchFvRecord* Volume) {
  // The order is worked out once per volume; later passes reuse the saved list.
  if (Volume->ListReady) {
    CopyMem(Private->PassList, Volume->Files, sizeof(Private->PassList));
    Private->LeadingAprioriCount = Volume->AprioriCount;
    return;
  }
  EFI_PEI_FILE_HANDLE found[MAX_PEIMS_PER_FV];
  BOOLEAN taken[MAX_PEIMS_PER_FV];
  EFI_PEI_FILE_HANDLE aprioriFile = nullptr;
  UINT32 n = CollectPeims(Volume->Volume, found, &aprioriFile);
  ClearBytes(taken, sizeof(taken));
  ClearBytes(Private->PassList, sizeof(Private->PassList));
  UINT32 placed = 0;
  AprioriList apriori = ReadApriori(ServicesOf(Private), aprioriFile);
  // The a priori list sets the order, not the volume: files A, B, C with the list C, A are placed
  // as C, A, B. A GUID without a matching file is skipped.
  for (UINT32 g = 0; g < apriori.Count; ++g) {
    const UINT8* guid = apriori.Guids + 16 * g;
    for (UINT32 i = 0; i < n; ++i) {
      // A file handle points at the file header, which begins with the name GUID. The taken mark
      // keeps a GUID listed twice from placing the same file twice.
      if (!taken[i] && CompareBytes(found[i], guid, sizeof(EFI_GUID)) == 0) {
        taken[i] = TRUE;
        Private->PassList[placed++] = found[i];
        break;
      }
    }
  }
  Private->LeadingAprioriCount = placed;
  Volume->AprioriCount = (UINT8)placed;
  // The remaining PEIMs follow in volume order.
  for (UINT32 i = 0; i < n; ++i) {
    if (!taken[i]) Private->PassList[placed++] = found[i];
  }
  Volume->ListReady = 1;
  CopyMem(Volume->Files, Private->PassList, sizeof(Volume->Files));
}
