// The search descends into the first encapsulation it can open and never comes back out.
#include "core/section_search.h"

#include "core/ppi_database.h"
#include "pi/ppi/decompress.h"
#include "pi/ppi/guided_section_extraction.h"

namespace {

constexpr UINT32 SECTION_HEADER_BYTES = sizeof(EFI_COMMON_SECTION_HEADER);

// Opens a GUID-defined section through the PPI installed under its definition GUID. The
// PPI reads the whole header (DataOffset and Attributes follow the GUID), so a section too
// short for it is never handed over.
bool OpenGuidDefined(const EFI_PEI_SERVICES** PeiServices, const EFI_COMMON_SECTION_HEADER* Section, UINT32 Size,
                     VOID** Output, UINT32* OutputSize, UINT32* AuthenticationStatus) {
  // This bounds check comes before the definition GUID is read below, as well as before the PPI
  // sees the section.
  if (Size < sizeof(EFI_GUID_DEFINED_SECTION)) {
    return false;
  }
  const auto* guided = reinterpret_cast<const UnalignedGuidDefinedSection*>(Section);
  const auto* ppi = static_cast<const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI*>(
      FindPpi(PeiServices, &guided->SectionDefinitionGuid));
  // A PPI that is not installed and an extraction that fails give the same false, so the search
  // steps over the section and goes on.
  return ppi != nullptr && !EfiError(ppi->ExtractSection(ppi, Section, Output, OutputSize, AuthenticationStatus));
}

// Opens a compression section through the Decompress PPI, once that is installed.
bool OpenCompressed(const EFI_PEI_SERVICES** PeiServices, const EFI_COMMON_SECTION_HEADER* Section, UINT32 Size,
                    VOID** Output, UINT32* OutputSize) {
  if (Size < sizeof(EFI_COMPRESSION_SECTION)) {
    return false;
  }
  const auto* ppi = static_cast<const EFI_PEI_DECOMPRESS_PPI*>(FindPpi(PeiServices, &gEfiPeiDecompressPpiGuid));
  // The PPI reports a UINTN while the search works with UINT32 lengths, so the size passes through
  // a local and reaches *OutputSize only on success.
  UINTN size = 0;
  if (ppi == nullptr ||
      EfiError(ppi->Decompress(ppi, reinterpret_cast<const EFI_COMPRESSION_SECTION*>(Section), Output, &size))) {
    return false;
  }
  *OutputSize = (UINT32)size;
  return true;
}

}  // namespace

namespace {

// What a search looks for: the first section of Type, and the first of Fallback met on the
// way (a search for one type alone has Fallback equal to Type, which then never applies).
struct SectionQuery {
  EFI_SECTION_TYPE Type;
  EFI_SECTION_TYPE Fallback;
  VOID* FallbackData;
};

EFI_STATUS Search(const EFI_PEI_SERVICES** PeiServices, SectionQuery* Query, const UINT8* Stream, UINT32 Length,
                  VOID** SectionData, UINT32* AuthenticationStatus, UINT32 Depth) {
  UINT32 offset = 0;
  while (Length - offset >= SECTION_HEADER_BYTES) {
    const auto* section = reinterpret_cast<const EFI_COMMON_SECTION_HEADER*>(Stream + offset);
    const UINT32 size = SectionSize(section);
    if (size < SECTION_HEADER_BYTES || size > Length - offset) {
      return EFI_NOT_FOUND;
    }
    VOID* data = const_cast<UINT8*>(Stream + offset + SECTION_HEADER_BYTES);
    if (section->Type == Query->Type) {
      *SectionData = data;
      return EFI_SUCCESS;
    }
    if (section->Type == Query->Fallback && Query->FallbackData == nullptr) Query->FallbackData = data;
    VOID* output = nullptr;
    UINT32 outputSize = 0;
    const bool opened =
        Depth < MAX_ENCAPSULATION_DEPTH &&
        ((section->Type == EFI_SECTION_GUID_DEFINED &&
          OpenGuidDefined(PeiServices, section, size, &output, &outputSize, AuthenticationStatus)) ||
         (section->Type == EFI_SECTION_COMPRESSION && OpenCompressed(PeiServices, section, size, &output, &outputSize)));
    if (opened) {
      return Search(PeiServices, Query, static_cast<const UINT8*>(output), outputSize, SectionData,
                    AuthenticationStatus, Depth + 1);
    }
    // Sections start at 4-byte steps; a step past the stream ends it (size is 24 bits, and
    // at most what is left, so neither the step nor what stays can wrap).
    const UINT32 step = (size + 3u) & ~3u;
    if (step > Length - offset) break;
    offset += step;
  }
  return EFI_NOT_FOUND;
}

}  // namespace

EFI_STATUS SearchSections(const EFI_PEI_SERVICES** PeiServices, EFI_SECTION_TYPE SectionType, const UINT8* Stream,
                          UINT32 Length, VOID** SectionData, UINT32* AuthenticationStatus, UINT32 Depth) {
  *SectionData = nullptr;
  SectionQuery query = {SectionType, SectionType, nullptr};
  return Search(PeiServices, &query, Stream, Length, SectionData, AuthenticationStatus, Depth);
}

EFI_STATUS FindSectionOrFallback(const EFI_PEI_SERVICES** PeiServices, EFI_SECTION_TYPE SectionType,
                                 EFI_SECTION_TYPE Fallback, EFI_PEI_FILE_HANDLE FileHandle, VOID** SectionData,
                                 BOOLEAN* FoundType) {
  if (FileHandle == nullptr || SectionData == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *SectionData = nullptr;
  const auto* file = static_cast<const UnalignedFfsFileHeader*>(FileHandle);
  const UINT32 size = FfsFileSize(file);
  if (size <= sizeof(EFI_FFS_FILE_HEADER)) {
    return EFI_NOT_FOUND;
  }
  UINT32 authentication = 0;
  SectionQuery query = {SectionType, Fallback, nullptr};
  EFI_STATUS status = Search(PeiServices, &query, reinterpret_cast<const UINT8*>(file) + sizeof(EFI_FFS_FILE_HEADER),
                             size - (UINT32)sizeof(EFI_FFS_FILE_HEADER), SectionData, &authentication, 0);
  if (FoundType != nullptr) *FoundType = !EfiError(status);
  if (EfiError(status) && query.FallbackData != nullptr) {
    *SectionData = query.FallbackData;
    return EFI_SUCCESS;
  }
  return status;
}

EFI_STATUS EFIAPI FfsFindSectionData(const EFI_PEI_SERVICES** PeiServices, EFI_SECTION_TYPE SectionType,
                                     EFI_PEI_FILE_HANDLE FileHandle, VOID** SectionData) {
  return FindSectionOrFallback(PeiServices, SectionType, SectionType, FileHandle, SectionData, nullptr);
}
