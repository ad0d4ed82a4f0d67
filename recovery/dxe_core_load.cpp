#include "recovery/dxe_core_load.h"

#include "image/load_file.h"
#include "pi/firmware_file.h"

EFI_STATUS LoadDxeCoreFromVolume(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_FV_HANDLE Volume,
                                 DxeCoreImage* Core) {
  Core->File = nullptr;
  // The file walk moves forward on every call and ends with the volume.
  for (;;) {
    EFI_STATUS status =
        (*PeiServices)->FfsFindNextFile(PeiServices, EFI_FV_FILETYPE_DXE_CORE, Volume, &Core->File);
    if (EfiError(status)) {
      Core->File = nullptr;
      return status;
    }
    status = LoadFileViaPpi(PeiServices, Core->File, &Core->ImageAddress, &Core->ImageSize, &Core->EntryPoint);
    if (!EfiError(status)) return EFI_SUCCESS;
  }
}
