// The core's own PPI content: the record of the image loaded last, and the Security2 cache.
#include "core/ppi_database.h"
#include "core/private_data.h"

void PublishLoadedImage(const EFI_PEI_SERVICES** PeiServices, UINT64 ImageAddress, UINT64 ImageSize,
                        EFI_PEI_FILE_HANDLE FileHandle) {
  CorePrivateData* p = PrivateFromServices(PeiServices);
  p->LoadedImage.ImageAddress = ImageAddress;
  p->LoadedImage.ImageSize = ImageSize;
  p->LoadedImage.FileHandle = (UINT32)(UINTN)FileHandle;
  // Without a descriptor (its pool allocation failed at start-up) there is nobody to tell.
  if (p->LoadedImageDescriptor != nullptr) {
    ReInstallPpi(PeiServices, p->LoadedImageDescriptor, p->LoadedImageDescriptor);
  }
}

EFI_STATUS EFIAPI OnSecurityPpi(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID* Ppi) {
  CorePrivateData* p = PrivateFromServices(PeiServices);
  if (p->SecurityPpi == nullptr) p->SecurityPpi = static_cast<const EFI_PEI_SECURITY2_PPI*>(Ppi);
  return EFI_SUCCESS;
}
