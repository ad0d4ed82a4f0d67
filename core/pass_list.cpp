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

// Moves the first file from At on that is named Guid to At, the files between moving up by
// one so that they keep their order. Returns 1 when there was one, else 0.
UINT32 TakeNamed(EFI_PEI_FILE_HANDLE* Files, UINT32 At, UINT32 Count, const UINT8* Guid) {
  for (UINT32 i = At; i < Count; ++i) {
    EFI_PEI_FILE_HANDLE file = Files[i];
    if (!GuidEquals(static_cast<const EFI_GUID*>(file), reinterpret_cast<const EFI_GUID*>(Guid))) continue;
    for (; i > At; --i) Files[i] = Files[i - 1];
    Files[At] = file;
    return 1;
  }
  return 0;
}

}  // namespace

// The volume's list is made once, in its record: its PEIMs in volume order, each a priori
// GUID in turn taking the first of them with its name that is not yet taken to the front.
void BuildPassList(CorePrivateData* Private, DispatchFvRecord* Volume) {
  if (!Volume->ListReady) {
    EFI_PEI_FILE_HANDLE aprioriFile = nullptr;
    ClearBytes(Volume->Files, sizeof(Volume->Files));
    UINT32 n = CollectFiles(Volume->Volume, SEARCH_PEIMS, Volume->Files, MAX_PEIMS_PER_FV, &aprioriFile);
    AprioriList apriori = ReadApriori(ServicesOf(Private), aprioriFile);
    UINT32 placed = 0;
    for (UINT32 g = 0; g < apriori.Count; ++g) placed += TakeNamed(Volume->Files, placed, n, apriori.Guids + 16 * g);
    Volume->AprioriCount = (UINT8)placed;
    Volume->ListReady = 1;
  }
  Private->PassList = Volume->Files;
  Private->LeadingAprioriCount = Volume->AprioriCount;
}
