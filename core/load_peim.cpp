// Loading a PEIM through the Load File PPIs, and calling it.
#include "core/boot_phase.h"
#include "core/dispatcher.h"
#include "core/ppi_database.h"
#include "pi/ppi/load_file.h"

// Offers a file to each Load File PPI in turn until one loads it, then publishes the image;
// CallPeim later runs the entry point that came back. When the instances run out, the return value
// is LocatePpi's error, while LoadStatus, if given, receives the first failure other than
// EFI_NOT_FOUND.
EFI_STATUS LoadPeim(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE FileHandle, UINT64* EntryPoint,
                    UINT32* AuthenticationState, EFI_STATUS* LoadStatus) {
  EFI_STATUS why = EFI_NOT_FOUND;
  for (UINTN instance = 0;; ++instance) {
    VOID* ppi = nullptr;
    EFI_STATUS status = LocatePpi(PeiServices, &gEfiPeiLoadFilePpiGuid, instance, nullptr, &ppi);
    if (EfiError(status)) {
      if (LoadStatus != nullptr) *LoadStatus = why;
      return status;
    }
    auto* loader = static_cast<const EFI_PEI_LOAD_FILE_PPI*>(ppi);
    EFI_PHYSICAL_ADDRESS address = 0;
    UINT64 size = 0;
    status = loader->LoadFile(loader, FileHandle, &address, &size, EntryPoint, AuthenticationState);
    if (!EfiError(status)) {
      PublishLoadedImage(PeiServices, address, size, FileHandle);
      if (LoadStatus != nullptr) *LoadStatus = EFI_SUCCESS;
      return EFI_SUCCESS;
    }
    // An instance that does not know the file says EFI_NOT_FOUND; one that does says why.
    if (why == EFI_NOT_FOUND) why = status;
  }
}

void CallPeim(UINT64 EntryPoint, EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices) {
  auto entry = reinterpret_cast<EFI_PEIM_ENTRY_POINT2>((UINTN)(UINT32)EntryPoint);
  MarkBootPhase(BootPhase::PeimCalled);
  entry(FileHandle, PeiServices);
  MarkBootPhase(BootPhase::PeimReturned);
}
