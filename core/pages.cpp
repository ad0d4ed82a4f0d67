// Pages come from the top of the free range, so they never move when the list grows.
#include "core/pages.h"

#include "core/hob_list.h"
#include "core/private_data.h"

namespace {

// The pages plus the allocation HOB that records them must be addressable in 32 bits.
constexpr UINT64 MAX_PAGE_REQUEST = (0xFFFFFFFFull - sizeof(EFI_HOB_MEMORY_ALLOCATION)) / EFI_PAGE_SIZE;

}  // namespace

EFI_STATUS EFIAPI AllocatePages(const EFI_PEI_SERVICES** PeiServices, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                EFI_PHYSICAL_ADDRESS* Memory) {
  CorePrivateData* priv = PrivateFromServices(PeiServices);
  if (!priv->PermanentMemoryReady) {
    return EFI_NOT_AVAILABLE_YET;
  }
  EFI_HOB_HANDOFF_INFO_TABLE* handoff = priv->HandoffHob;
  const UINT64 aligned = handoff->EfiFreeMemoryTop & ~(UINT64)(EFI_PAGE_SIZE - 1);
  const UINT64 slack = handoff->EfiFreeMemoryTop - aligned;
  handoff->EfiFreeMemoryTop = aligned;
  if ((UINT64)Pages > MAX_PAGE_REQUEST) {
    return EFI_OUT_OF_RESOURCES;
  }
  const UINT64 bytes = (UINT64)Pages * EFI_PAGE_SIZE;
  if (FreeMemoryBytes(handoff) < bytes + sizeof(EFI_HOB_MEMORY_ALLOCATION)) {
    return EFI_OUT_OF_RESOURCES;
  }
  handoff->EfiFreeMemoryTop -= bytes;
  *Memory = handoff->EfiFreeMemoryTop;
  return RecordAllocation(PeiServices, handoff->EfiFreeMemoryTop, bytes + slack, nullptr, MemoryType);
}
