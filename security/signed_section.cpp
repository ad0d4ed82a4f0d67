/*
 * Checks the layout of a signed section and points a view at its cert block and signed data,
 * without copying or judging the signature. The checks run from the outside in, so each field is
 * read only after the size that covers it has been checked.
 */
#include "security/signed_section.h"

#include "core/mem.h"

namespace {

// GUID-defined header: the 4-byte common header, the definition GUID, DataOffset and
// Attributes.
constexpr UINT32 headerSize = 4;
// 16 bytes of GUID and two 2-byte fields, so the cert block starts at 4 + 20 = 24.
constexpr UINT32 kGuidFields = 20;

UINT16 ReadU16(const UINT8* At) { return (UINT16)(At[0] | At[1] << 8); }

}  // namespace

SectionForm ReadSignedSection(const VOID* Section, UINT32 Length, SignedSectionView* View) {
  const auto* bytes = static_cast<const UINT8*>(Section);
  if (Length < headerSize + kGuidFields) return SectionForm::Malformed;
  const auto* header = static_cast<const EFI_COMMON_SECTION_HEADER*>(Section);
  // The extended form (Size 0xFFFFFF) is for volumes of another file system: never signed here.
  const UINT32 size = SectionSize(header);
  if (header->Type != EFI_SECTION_GUID_DEFINED || size == 0xFFFFFF || size < headerSize + kGuidFields ||
      size > Length)
    return SectionForm::Malformed;
  if (!GuidEquals(reinterpret_cast<const EFI_GUID*>(bytes + headerSize), &gEfiCertTypeRsa2048Sha256Guid))
    return SectionForm::OtherGuid;
  const UINT32 blockAt = headerSize + kGuidFields;
  const UINT32 dataOffset = ReadU16(bytes + headerSize + 16);
  // DataOffset must equal 24 plus the block's size exactly, so no unsigned bytes can sit between
  // block and data. Being within size also keeps the DataLength subtraction from wrapping; a
  // section with no data gives 0.
  if (dataOffset != blockAt + sizeof(EFI_CERT_BLOCK_RSA_2048_SHA256) || dataOffset > size) return SectionForm::Malformed;
  const auto* block = reinterpret_cast<const EFI_CERT_BLOCK_RSA_2048_SHA256*>(bytes + blockAt);
  if (!GuidEquals(&block->HashType, &gEfiHashAlgorithmSha256Guid)) return SectionForm::WrongHashType;
  View->Block = block;
  View->Data = bytes + dataOffset;
  View->DataLength = size - dataOffset;
  return SectionForm::Signed;
}
