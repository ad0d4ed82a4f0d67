// Callbacks that PEIMs of other images asked for, run in their memory copies.
#include "core/entry.h"
#include "core/hob_walk.h"
#include "image/load_file.h"

namespace {

void RunOne(const EFI_PEI_SERVICES** ps, const ShadowCallbackHob* hob) {
  if (hob->File == 0) return;
  auto file = reinterpret_cast<EFI_PEI_FILE_HANDLE>((UINTN)hob->File);
  UINT64 address = 0, size = 0, entry = 0;
  if (EfiError(LoadFileViaPpi(ps, file, &address, &size, &entry))) return;
  UINT64 delta = entry - hob->LinkedEntry;
  if (delta == 0) return;
  auto callback = reinterpret_cast<EFI_PEIM_ENTRY_POINT2>((UINTN)(UINT32)(hob->Callback + delta));
  callback(file, ps);
}

}  // namespace

void RunShadowCallbacks(const EFI_PEI_SERVICES** PeiServices) {
  VOID* hob = nullptr;
  if (EfiError((*PeiServices)->GetHobList(PeiServices, &hob))) return;
  while (!EfiError(NextGuidHob(&gShadowCallbackHobGuid, &hob))) {
    auto* record = static_cast<const ShadowCallbackHob*>(hob);
    // A HOB too short for the three fields is not read past its end.
    if (record->Header.Header.HobLength >= sizeof(ShadowCallbackHob)) RunOne(PeiServices, record);
  }
}
