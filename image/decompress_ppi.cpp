/*
 * Hands out the contents of a compression section. Decompress checks the arguments and the
 * section's size, then either points the caller into the section itself or passes the bytes to
 * Expand. Expand asks the decoder for the output and work-area sizes, allocates pages, borrows
 * free memory and runs the decoder. The caller's two outputs are written only on success, so a
 * failed call leaves them as they were.
 */
#include "image/decompress_ppi.h"

#include "core/boot_phase.h"
#include "core/hob_list.h"
#include "core/pages.h"
#include "core/services_anchor.h"
#include "image/decompress.h"

namespace {

const EFI_PEI_DECOMPRESS_PPI DecompressPpi = {Decompress};

const EFI_PEI_PPI_DESCRIPTOR DecompressPpiDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiDecompressPpiGuid,
    const_cast<EFI_PEI_DECOMPRESS_PPI*>(&DecompressPpi)};

// The work area: the free memory above the HOB list, borrowed for one call.
EFI_STATUS BorrowScratch(const EFI_PEI_SERVICES** ps, UINT32 Size, VOID** Scratch) {
  VOID* list = nullptr;
  EFI_STATUS status = (*ps)->GetHobList(ps, &list);
  if (EfiError(status)) return status;
  const auto* handoff = static_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(list);
  // Nothing reserves this area, so a later HOB or allocation may overwrite it; it must not hold
  // anything past the call.
  if (FreeMemoryBytes(handoff) < Size) return EFI_OUT_OF_RESOURCES;
  *Scratch = HobAddress<VOID>(handoff->EfiFreeMemoryBottom);
  return EFI_SUCCESS;
}

EFI_STATUS Expand(UINT8 Type, const UINT8* Source, UINT32 SourceSize, VOID** OutputBuffer, UINTN* OutputSize) {
  DECOMPRESS_GET_INFO getInfo = nullptr;
  DECOMPRESS_EXPAND expand = nullptr;
  if (!GetDecompressRoutines(Type, &getInfo, &expand)) return EFI_UNSUPPORTED;
  UINT32 size = 0, scratchSize = 0;
  EFI_STATUS status = getInfo(Source, SourceSize, &size, &scratchSize);
  if (EfiError(status)) return status;
  const EFI_PEI_SERVICES** ps = ReadServicesAnchor();
  EFI_PHYSICAL_ADDRESS pages = 0;
  // The division rounds down and one page is added: 5000 bytes take 2 pages, exactly 4096 also
  // take 2, and a size of 0 still asks for one.
  status = (*ps)->AllocatePages(ps, EfiBootServicesCode, size / EFI_PAGE_SIZE + 1, &pages);
  if (EfiError(status)) return status;
  VOID* scratch = nullptr;
  // Borrowing comes after the page allocation, which itself takes from free memory; an area
  // measured earlier could overlap the output pages.
  status = BorrowScratch(ps, scratchSize, &scratch);
  if (EfiError(status)) return status;
  VOID* destination = HobAddress<VOID>(pages);
  MarkBootPhase(BootPhase::DecompressBegin);
  status = expand(Source, SourceSize, destination, size, scratch, scratchSize);
  MarkBootPhase(BootPhase::DecompressEnd);
  if (EfiError(status)) return status;
  *OutputBuffer = destination;
  *OutputSize = size;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI Decompress(const EFI_PEI_DECOMPRESS_PPI* This, const EFI_COMPRESSION_SECTION* InputSection,
                             VOID** OutputBuffer, UINTN* OutputSize) {
  (void)This;
  if (OutputBuffer == nullptr || OutputSize == nullptr || InputSection == nullptr) return EFI_INVALID_PARAMETER;
  UINT32 sectionSize = SectionSize(&InputSection->CommonHeader);
  // The section size counts its header, so this test also keeps the subtraction below from
  // wrapping. A section that is all header passes with zero source bytes.
  if (sectionSize < sizeof(EFI_COMPRESSION_SECTION)) return EFI_INVALID_PARAMETER;
  const UINT8* source = reinterpret_cast<const UINT8*>(InputSection) + sizeof(EFI_COMPRESSION_SECTION);
  UINT32 sourceSize = sectionSize - sizeof(EFI_COMPRESSION_SECTION);
  if (InputSection->CompressionType == EFI_NOT_COMPRESSED) {
    *OutputBuffer = const_cast<UINT8*>(source);
    *OutputSize = sourceSize;
    return EFI_SUCCESS;
  }
  return Expand(InputSection->CompressionType, source, sourceSize, OutputBuffer, OutputSize);
}

EFI_STATUS EFIAPI InstallDecompressPpi(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices) {
  (void)FileHandle;
  return (*PeiServices)->InstallPpi(PeiServices, &DecompressPpiDescriptor);
}
