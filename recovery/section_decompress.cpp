/*
 * Finds a section in a firmware file even when it is wrapped in a compression section. The core's
 * own search is tried first; if it fails, the file's first compression section is located,
 * expanded into new pages when its type asks for it, and the resulting stream is walked section by
 * section. A Stream value carries the bytes and length between these steps, and Expand replaces it
 * only on success.
 */
#include "core/boot_phase.h"
#include "core/hob_list.h"
#include "core/pages.h"
#include "image/decompress.h"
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

EFI_STATUS Expand(const EFI_PEI_SERVICES** PeiServices, UINT8 Type, Stream* Io) {
  DECOMPRESS_GET_INFO getInfo = nullptr;
  DECOMPRESS_EXPAND expand = nullptr;
  if (!GetDecompressRoutines(Type, &getInfo, &expand)) return EFI_UNSUPPORTED;
  UINT32 size = 0, scratchSize = 0;
  EFI_STATUS status = getInfo(Io->Bytes, Io->Length, &size, &scratchSize);
  if (EfiError(status)) return status;
  EFI_PHYSICAL_ADDRESS pages = 0;
  // One page is added to the whole pages, which covers a partial last page: sizes 0x2000 and
  // 0x2001 both get three pages.
  status = (*PeiServices)->AllocatePages(PeiServices, EfiBootServicesCode, size / EFI_PAGE_SIZE + 1, &pages);
  if (EfiError(status)) return status;
  VOID* list = nullptr;
  (*PeiServices)->GetHobList(PeiServices, &list);
  const auto* handoff = static_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(list);
  // The scratch buffer is borrowed from the free memory above the HOB list without being reserved,
  // so nothing may add a HOB while expand runs. The space is measured after AllocatePages, which
  // can itself reduce it.
  if (handoff == nullptr || FreeMemoryBytes(handoff) < scratchSize) return EFI_OUT_OF_RESOURCES;
  MarkBootPhase(BootPhase::DecompressBegin);
  status = expand(Io->Bytes, Io->Length, HobAddress<VOID>(pages), size, HobAddress<VOID>(handoff->EfiFreeMemoryBottom),
                  scratchSize);
  MarkBootPhase(BootPhase::DecompressEnd);
  if (EfiError(status)) return status;
  Io->Bytes = HobAddress<const UINT8>(pages);
  Io->Length = size;
  return EFI_SUCCESS;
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
  // DataLengthOf leaves out the common header, so it is added back to compare with the full 9-byte
  // compression header.
  const UINT32 sectionSize = DataLengthOf(compressed) + SECTION_HEADER;
  if (sectionSize < COMPRESSION_HEADER) return EFI_NOT_FOUND;
  // The type byte follows the 4-byte uncompressed length at the start of the data.
  const UINT8 type = static_cast<const UINT8*>(compressed)[4];
  Stream stream = {static_cast<const UINT8*>(compressed) + (COMPRESSION_HEADER - SECTION_HEADER),
                   sectionSize - COMPRESSION_HEADER};
  // An uncompressed stream is searched in place, so the result then points into the file and not
  // into new pages.
  if (type != EFI_NOT_COMPRESSED) {
    status = Expand(PeiServices, type, &stream);
    if (EfiError(status)) return status;
  }
  return FindInStream(stream, SectionType, SectionData, DataLength);
}
