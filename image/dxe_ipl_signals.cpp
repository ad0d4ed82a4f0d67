/*
 * Announces the loaded DXE core and the end of PEI by installing PPIs. The core's record changes
 * from boot to boot and is built in pool, while the end-of-PEI signal is a constant descriptor
 * with no interface behind it.
 */
#include "image/dxe_ipl_signals.h"

#include "core/mem.h"
#include "pi/dxe_handoff.h"

namespace {

constexpr UINT32 kPpiFlags = EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;

constexpr EFI_PEI_PPI_DESCRIPTOR kEndOfPeiPpi = {kPpiFlags, &gEfiEndOfPeiSignalPpiGuid, nullptr};

// The image runs with no writable data of its own, so the record the PPI points to lives in
// pool, next to its descriptor.
struct DxeCorePublication {
  EFI_PEI_PPI_DESCRIPTOR Descriptor;
  LoadedImageRecord Record;
};

}  // namespace

EFI_STATUS PublishDxeCoreImage(const EFI_PEI_SERVICES** PeiServices, const LoadedImageRecord& Record) {
  VOID* buffer = nullptr;
  EFI_STATUS status = (*PeiServices)->AllocatePool(PeiServices, sizeof(DxeCorePublication), &buffer);
  if (EfiError(status)) return status;
  auto* p = static_cast<DxeCorePublication*>(buffer);
  // Copied because the PPI outlives the call, and the caller's record need not.
  CopyMem(&p->Record, const_cast<LoadedImageRecord*>(&Record), sizeof Record);
  p->Descriptor = {kPpiFlags, &gLastLoadedImagePpiGuid, &p->Record};
  EFI_PEI_PPI_DESCRIPTOR* installed = nullptr;
  VOID* ppi = nullptr;
  // Replacing the installed descriptor makes instance 0 yield the new record; a plain install
  // would add a second instance behind the old one.
  if (!EfiError((*PeiServices)->LocatePpi(PeiServices, &gLastLoadedImagePpiGuid, 0, &installed, &ppi)))
    return (*PeiServices)->ReInstallPpi(PeiServices, installed, &p->Descriptor);
  return (*PeiServices)->InstallPpi(PeiServices, &p->Descriptor);
}

EFI_STATUS SignalEndOfPei(const EFI_PEI_SERVICES** PeiServices) {
  return (*PeiServices)->InstallPpi(PeiServices, &kEndOfPeiPpi);
}
