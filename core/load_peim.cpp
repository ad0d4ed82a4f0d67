// Loading a PEIM through the Load File PPIs, and calling it.
#include "core/dispatcher.h"
#include "core/ppi_database.h"
#include "pi/ppi/load_file.h"

EFI_STATUS LoadPeim(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FILE_HANDLE FileHandle, UINT64* EntryPoint,
                    UINT32* AuthenticationState) {
  for (UINTN instance = 0;; ++instance) {
    VOID* ppi = nullptr;
    EFI_STATUS status = LocatePpi(PeiServices, &gEfiPeiLoadFilePpiGuid, instance, nullptr, &ppi);
    if (EfiError(status)) return status;
    auto* loader = static_cast<const EFI_PEI_LOAD_FILE_PPI*>(ppi);
    EFI_PHYSICAL_ADDRESS address = 0;
    UINT64 size = 0;
    if (!EfiError(loader->LoadFile(loader, FileHandle, &address, &size, EntryPoint, AuthenticationState))) {
      PublishLoadedImage(PeiServices, address, size, FileHandle);
      return EFI_SUCCESS;
    }
  }
}

void CallPeim(UINT64 EntryPoint, EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices) {
  auto entry = reinterpret_cast<EFI_PEIM_ENTRY_POINT2>((UINTN)(UINT32)EntryPoint);
  entry(FileHandle, PeiServices);
}
