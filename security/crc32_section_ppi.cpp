#include "security/crc32_section_ppi.h"

#include "core/mem.h"
#include "pi/cert_block.h"
#include "pi/section.h"

namespace {

constexpr EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI kCrc32SectionPpi = {ExtractCrc32Section};
// The common header, the definition GUID, DataOffset, Attributes, then the CRC.
constexpr UINT32 kCrcAt = sizeof(EFI_GUID_DEFINED_SECTION);
constexpr UINT32 kMinimumSize = kCrcAt + 4;

UINT32 ReadU32(const UINT8* At) { return (UINT32)At[0] | (UINT32)At[1] << 8 | (UINT32)At[2] << 16 | (UINT32)At[3] << 24; }

}  // namespace

const EFI_PEI_PPI_DESCRIPTOR gCrc32SectionPpiDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiCrc32GuidedSectionExtractionGuid,
    const_cast<EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI*>(&kCrc32SectionPpi)};

// Bitwise: a table would cost 1 KiB of flash for sections that are rare and small here.
UINT32 Crc32(const UINT8* Data, UINT32 Length) {
  UINT32 crc = 0xFFFFFFFFu;
  for (UINT32 i = 0; i < Length; ++i) {
    crc ^= Data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

EFI_STATUS EFIAPI ExtractCrc32Section(const EFI_PEI_GUIDED_SECTION_EXTRACTION_PPI*, const VOID* InputSection,
                                      VOID** OutputBuffer, UINT32* OutputSize, UINT32* AuthenticationStatus) {
  if (InputSection == nullptr || OutputBuffer == nullptr || OutputSize == nullptr || AuthenticationStatus == nullptr)
    return EFI_INVALID_PARAMETER;
  const auto* bytes = static_cast<const UINT8*>(InputSection);
  const auto* header = static_cast<const EFI_COMMON_SECTION_HEADER*>(InputSection);
  const UINT32 size = SectionSize(header);
  if (header->Type != EFI_SECTION_GUID_DEFINED || size == 0xFFFFFF || size < kMinimumSize)
    return EFI_VOLUME_CORRUPTED;
  if (!GuidEquals(reinterpret_cast<const EFI_GUID*>(bytes + 4), &gEfiCrc32GuidedSectionExtractionGuid))
    return EFI_INVALID_PARAMETER;
  const UINT32 dataOffset = (UINT32)(bytes[20] | bytes[21] << 8);
  if (dataOffset < kMinimumSize || dataOffset > size) return EFI_VOLUME_CORRUPTED;
  const UINT32 length = size - dataOffset;
  // The section search drops the authentication status, so damaged data is not handed out.
  if (Crc32(bytes + dataOffset, length) != ReadU32(bytes + kCrcAt)) return EFI_CRC_ERROR;
  *OutputBuffer = const_cast<UINT8*>(bytes + dataOffset);
  *OutputSize = length;
  *AuthenticationStatus = 0;
  return EFI_SUCCESS;
}
