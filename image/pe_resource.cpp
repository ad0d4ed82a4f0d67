// The "HII" resource: a named entry of the root resource directory, followed down through at
// most two subdirectories to its data entry. Every offset is root-relative and checked.
#include "image/pe_resource.h"

namespace pe {

namespace {

constexpr UINT32 kDirectorySize = sizeof(EFI_IMAGE_RESOURCE_DIRECTORY);
constexpr UINT32 kEntrySize = sizeof(EFI_IMAGE_RESOURCE_DIRECTORY_ENTRY);
constexpr UINT32 kMaxDescents = 2;

bool NamedHii(ImageLoadContext* Context, UINT64 Root, UINT32 Name) {
  if ((Name & EFI_IMAGE_RESOURCE_NAME_IS_STRING) == 0) return false;
  const UINT8* S = ImageSpan(Context, Root + (Name & ~EFI_IMAGE_RESOURCE_NAME_IS_STRING), 2 + 3 * sizeof(CHAR16));
  return S != nullptr && Load16(S) == 3 && Load16(S + 2) == u'H' && Load16(S + 4) == u'I' && Load16(S + 6) == u'I';
}

// Follows Data down through subdirectories to the offset of a data entry; false when it
// leaves the image or still names a directory after the last descent.
bool DescendToData(ImageLoadContext* Context, UINT64 Root, UINT32 Data, UINT64* DataEntry) {
  for (UINT32 Depth = 0; Depth < kMaxDescents && (Data & EFI_IMAGE_RESOURCE_DATA_IS_DIRECTORY) != 0; Depth++) {
    UINT64 Sub = Root + (Data & ~EFI_IMAGE_RESOURCE_DATA_IS_DIRECTORY);
    const UINT8* D = ImageSpan(Context, Sub, kDirectorySize + kEntrySize);
    if (D == nullptr) return false;
    UINT32 Entries = (UINT32)Load16(D + offsetof(EFI_IMAGE_RESOURCE_DIRECTORY, NumberOfNamedEntries)) +
                     Load16(D + offsetof(EFI_IMAGE_RESOURCE_DIRECTORY, NumberOfIdEntries));
    if (Entries == 0) return false;
    Data = Load32(D + kDirectorySize + offsetof(EFI_IMAGE_RESOURCE_DIRECTORY_ENTRY, OffsetToData));
  }
  if ((Data & EFI_IMAGE_RESOURCE_DATA_IS_DIRECTORY) != 0) return false;
  *DataEntry = Root + Data;
  return true;
}

UINT64 ResourceData(ImageLoadContext* Context, UINT64 Root, UINT32 Data) {
  UINT64 DataEntry;
  if (!DescendToData(Context, Root, Data, &DataEntry)) return 0;
  const UINT8* E = ImageSpan(Context, DataEntry, sizeof(EFI_IMAGE_RESOURCE_DATA_ENTRY));
  if (E == nullptr) return 0;
  return (UINT64)(UINTN)RvaToAddress(Context, Load32(E + offsetof(EFI_IMAGE_RESOURCE_DATA_ENTRY, OffsetToData)));
}

}  // namespace

UINT64 FindHiiResource(ImageLoadContext* Context, const EFI_IMAGE_DATA_DIRECTORY& Resources) {
  if (Resources.Size == 0) return 0;
  UINT64 Root = Resources.VirtualAddress;
  const UINT8* R = ImageSpan(Context, Root, kDirectorySize);
  if (R == nullptr) return 0;
  UINT32 Named = Load16(R + offsetof(EFI_IMAGE_RESOURCE_DIRECTORY, NumberOfNamedEntries));
  for (UINT32 i = 0; i < Named; i++) {
    const UINT8* E = ImageSpan(Context, Root + kDirectorySize + (UINT64)i * kEntrySize, kEntrySize);
    if (E == nullptr) return 0;
    if (!NamedHii(Context, Root, Load32(E))) continue;
    return ResourceData(Context, Root, Load32(E + offsetof(EFI_IMAGE_RESOURCE_DIRECTORY_ENTRY, OffsetToData)));
  }
  return 0;
}

}  // namespace pe
