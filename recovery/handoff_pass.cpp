// Stand-in until the layout-table passes exist: no table is known, so nothing is published.
#include "recovery/handoff_pass.h"

EFI_STATUS HandOffVolumePass(const VOID* Image, const EFI_PEI_SERVICES**) {
  return Image == nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
}
