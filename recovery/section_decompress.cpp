#include "image/decompress_ppi.h"
#include "recovery/nested_volume.h"

namespace {

constexpr UINT32 SECTION_HEADER = sizeof(EFI_COMMON_SECTION_HEADER);
constexpr UINT32 COMPRESSION_HEADER = sizeof(EFI_COMPRESSION_SECTION);  // 4 + length u32 + type u8

struct Stream {
  const UINT8* Bytes;
  UINT32 Length;
};

// A section found by the core: its data ends where its 24-bit size says, which the core has
// checked against the stream around it.
UINT32 DataLengthOf(const VOID* Data) {
  // The core hands out a pointer to a section's data, so the common header lies directly before
  // it.
  const auto* header = reinterpret_cast<const EFI_COMMON_SECTION_HEADER*>(static_cast<const UINT8*>(Data) - SECTION_HEADER);
  return SectionSize(header) - SECTION_HEADER;
}

// The stream's sections in turn; the walk ends at a section that does not fit what is left.
EFI_STATUS FindInStream(Stream In, EFI_SECTION_TYPE SectionType, VOID** SectionData, UINT32* DataLength) {
  UINT32 left = In.Length;
  const UINT8* at = In.Bytes;
  while (left >= SECTION_HEADER) {
    const auto* header = reinterpret_cast<const EFI_COMMON_SECTION_HEADER*>(at);
    const UINT32 size = SectionSize(header);
    // A size below the header length would stall the walk, and one beyond the remaining bytes
    // would lead out of the stream.
    if (size < SECTION_HEADER || size > left) return EFI_NOT_FOUND;
    if (header->Type == SectionType) {
      *SectionData = const_cast<UINT8*>(at + SECTION_HEADER);
      if (DataLength != nullptr) *DataLength = size - SECTION_HEADER;
      return EFI_SUCCESS;
    }
    // Sections start on 4-byte boundaries, so a size of 0x15 gives a step of 0x18. The last
    // section may lack its padding; the check on step then ends the walk before left can wrap.
    const UINT32 step = (size + 3u) & ~3u;
    if (step >= left) return EFI_NOT_FOUND;
    left -= step;
    at += step;
  }
  return EFI_NOT_FOUND;
}

}  // namespace

EFI_STATUS FindSectionDecompressing(const EFI_PEI_SERVICES** PeiServices, EFI_SECTION_TYPE SectionType,
                                    EFI_PEI_FILE_HANDLE FileHandle, VOID** SectionData, UINT32* DataLength) {
  if (SectionData == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = (*PeiServices)->FfsFindSectionData(PeiServices, SectionType, FileHandle, SectionData);
  if (!EfiError(status)) {
    if (DataLength != nullptr) *DataLength = DataLengthOf(*SectionData);
    return EFI_SUCCESS;
  }
  VOID* compressed = nullptr;
  status = (*PeiServices)->FfsFindSectionData(PeiServices, EFI_SECTION_COMPRESSION, FileHandle, &compressed);
  if (EfiError(status)) return status;
  if (DataLengthOf(compressed) + SECTION_HEADER < COMPRESSION_HEADER) return EFI_NOT_FOUND;
  // The Decompress PPI's own routine, called whether or not the PPI is installed yet.
  const auto* section =
      reinterpret_cast<const EFI_COMPRESSION_SECTION*>(static_cast<const UINT8*>(compressed) - SECTION_HEADER);
  VOID* contents = nullptr;
  UINTN length = 0;
  status = Decompress(nullptr, section, &contents, &length);
  if (EfiError(status)) return status;
  return FindInStream({static_cast<const UINT8*>(contents), (UINT32)length}, SectionType, SectionData, DataLength);
}
