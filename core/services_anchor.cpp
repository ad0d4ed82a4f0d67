/*
 * Finds its slot from the current IDT base on every access, so loading another IDT moves it: base
 * 0x1000 gives slot 0xFFC.
 */
#include "core/services_anchor.h"

#include "core/processor.h"

namespace {

UINT32* AnchorSlot() {
  IdtRegister idtr;
  StoreIdtr(&idtr);
  return reinterpret_cast<UINT32*>((UINTN)idtr.Base - sizeof(UINT32));
}

}  // namespace

void WriteServicesAnchor(const EFI_PEI_SERVICES** PeiServices) { *AnchorSlot() = (UINT32)(UINTN)PeiServices; }

const EFI_PEI_SERVICES** ReadServicesAnchor() {
  return reinterpret_cast<const EFI_PEI_SERVICES**>((UINTN)*AnchorSlot());
}
