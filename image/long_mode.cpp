#include "image/long_mode.h"

#include "core/boot_phase.h"
#include "core/processor.h"
#include "core/hob_range.h"
#include "image/page_tables.h"
#include "pi/hob.h"
#include "pi/status_code.h"

namespace {

constexpr UINT32 kExtendedLeaves = 0x80000000u;
constexpr UINT32 kExtendedFeatures = 0x80000001u;
constexpr UINT32 kOneGbPagesBit = 1u << 26;

// Closes the phase HandOffToDxeCore opened, so a failed hand-off marks PageTablesEnd too.
EFI_STATUS Fail(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS Status) {
  MarkBootPhase(BootPhase::PageTablesEnd);
  (*PeiServices)->ReportStatusCode(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MAJOR, SC_DXE_HANDOFF_FAILED, 0, nullptr,
                                   nullptr);
  return Status;
}

}  // namespace

UINT8 HandOffAddressBits(const VOID* HobList) {
  const HobRange range = HobRangeOf(HobList);
  VOID* hob = const_cast<VOID*>(HobList);
  if (EfiError(NextHobOfTypeInRange(range, EFI_HOB_TYPE_CPU, &hob))) return DEFAULT_PHYSICAL_ADDRESS_BITS;
  // A HOB too short for the field is no CPU HOB to go by.
  const auto* cpu = static_cast<const EFI_HOB_CPU*>(hob);
  if (cpu->Header.HobLength < offsetof(EFI_HOB_CPU, SizeOfMemorySpace) + 1) return DEFAULT_PHYSICAL_ADDRESS_BITS;
  return cpu->SizeOfMemorySpace;
}

BOOLEAN ProcessorHasOneGbPages() {
  UINT32 maxLeaf = 0, ecx = 0, edx = 0;
  // Beyond its last extended leaf a processor answers with other data, not zeros.
  ReadCpuid(kExtendedLeaves, &maxLeaf, nullptr, &ecx, nullptr);
  if (maxLeaf < kExtendedFeatures) return FALSE;
  ecx = 0;
  ReadCpuid(kExtendedFeatures, nullptr, nullptr, &ecx, &edx);
  return (edx & kOneGbPagesBit) != 0;
}

EFI_STATUS BuildHandOffPageTables(const EFI_PEI_SERVICES** PeiServices, UINT32* PageTables) {
  MarkBootPhase(BootPhase::PageTablesBegin);
  VOID* list = nullptr;
  (*PeiServices)->GetHobList(PeiServices, &list);
  const UINT8 bits = HandOffAddressBits(list);
  const BOOLEAN oneGb = ProcessorHasOneGbPages();
  const UINT32 pages = CountPageTablePages(bits, oneGb);
  if (pages == 0) return Fail(PeiServices, EFI_UNSUPPORTED);
  EFI_PHYSICAL_ADDRESS block = 0;
  EFI_STATUS status = (*PeiServices)->AllocatePages(PeiServices, EfiACPIMemoryNVS, pages, &block);
  if (EfiError(status)) return Fail(PeiServices, status);
  // CR3 takes 32 bits here.
  if ((block >> 32) != 0) return Fail(PeiServices, EFI_OUT_OF_RESOURCES);
  BuildIdentityPageTables(bits, oneGb, block);
  MarkBootPhase(BootPhase::PageTablesEnd);
  *PageTables = (UINT32)block;
  return EFI_SUCCESS;
}

void HandOffToDxeCore(UINT32 PageTables, UINT32 EntryPoint, VOID* HobList) {
  SwitchToLongModeAndCall(PageTables, EntryPoint, (UINT32)(UINTN)HobList);
}
