#include "recovery/recovery_image.h"

#include "core/debug_report.h"
#include "core/hob_range.h"
#include "pi/boot_mode.h"
#include "pi/ppi/recovery_module.h"
#include "pi/recovery_capsule.h"
#include "pi/status_code.h"
#include "recovery/capsule_hob.h"
#include "recovery/handoff_pass.h"

namespace {

// FfsFindNextVolume gives up long before this; the bound only keeps the count finite.
constexpr UINT32 kMaxVolumes = 256;

void ReportError(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_VALUE Value) {
  (*PeiServices)->ReportStatusCode(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MAJOR, Value, 0, nullptr, nullptr);
}

EFI_STATUS CallRecoveryModule(const EFI_PEI_SERVICES** PeiServices) {
  EFI_PEI_PPI_DESCRIPTOR* descriptor = nullptr;
  VOID* ppi = nullptr;
  EFI_STATUS status = (*PeiServices)->LocatePpi(PeiServices, &gEfiPeiRecoveryModulePpiGuid, 0, &descriptor, &ppi);
  if (EfiError(status)) {
    ReportError(PeiServices, SC_NO_RECOVERY_MODULE);
    return status;
  }
  auto* module = static_cast<EFI_PEI_RECOVERY_MODULE_PPI*>(ppi);
  return module->LoadRecoveryCapsule(const_cast<EFI_PEI_SERVICES**>(PeiServices), module);
}

// The image is read as a whole 16 MiB flash image, so it must lie in memory that an
// allocation HOB hands out, all of it.
bool AllocatedWhole(const HobRange& Range, UINT64 Address) {
  VOID* at = reinterpret_cast<VOID*>(Range.Start);
  while (!EfiError(NextHobOfTypeInRange(Range, EFI_HOB_TYPE_MEMORY_ALLOCATION, &at))) {
    const auto* hob = static_cast<const EFI_HOB_MEMORY_ALLOCATION*>(at);
    // A HOB too short for the structure is passed over, since its allocation fields would be read
    // from whatever follows it.
    if (hob->Header.HobLength < sizeof *hob) continue;
    const EFI_HOB_MEMORY_ALLOCATION_HEADER& a = hob->AllocDescriptor;
    // Subtracting the base first keeps the test free of overflow. For a base of 0x10000000, a
    // length of 0x1800000 and an address of 0x10800000, the offset is 0x800000 and 0x1000000 bytes
    // remain, exactly 16 MiB, so it passes; one byte higher fails.
    if (Address >= a.MemoryBaseAddress && Address - a.MemoryBaseAddress <= a.MemoryLength &&
        a.MemoryLength - (Address - a.MemoryBaseAddress) >= RECOVERY_IMAGE_SIZE)
      return true;
  }
  return false;
}

EFI_STATUS GetRecoveryCapsuleAddress(const EFI_PEI_SERVICES** PeiServices, const VOID** Image) {
  UINT64 address = 0;
  // An address with upper bits set is refused, because the cast to UINTN below would drop them
  // where UINTN has 32 bits.
  if (!CapsuleLoaded(PeiServices, &address) || (address >> 32) != 0) return EFI_NOT_FOUND;
  VOID* list = nullptr;
  (*PeiServices)->GetHobList(PeiServices, &list);
  if (!AllocatedWhole(HobRangeOf(list), address)) return EFI_NOT_FOUND;
  *Image = reinterpret_cast<const VOID*>(static_cast<UINTN>(address));
  return EFI_SUCCESS;
}

UINT32 CountKnownVolumes(const EFI_PEI_SERVICES** PeiServices) {
  UINT32 count = 0;
  EFI_PEI_FV_HANDLE volume = nullptr;
  while (count < kMaxVolumes && !EfiError((*PeiServices)->FfsFindNextVolume(PeiServices, count, &volume))) count++;
  return count;
}

bool UsesCapsule(EFI_BOOT_MODE BootMode) {
  return BootMode == EFI_BOOT_IN_RECOVERY_MODE || RECOVERY_ON_FLASH_UPDATE != 0;
}

}  // namespace

UINT32 LoadRecoveryImage(const EFI_PEI_SERVICES** PeiServices, EFI_BOOT_MODE BootMode) {
  if (BootMode == EFI_BOOT_IN_RECOVERY_MODE || BootMode == EFI_BOOT_ON_FLASH_UPDATE) {
    const VOID* image = nullptr;
    EFI_STATUS status = CallRecoveryModule(PeiServices);
    if (!EfiError(status)) {
      status = GetRecoveryCapsuleAddress(PeiServices, &image);
      (*PeiServices)->GetBootMode(PeiServices, &BootMode);
    }
    if (EfiError(status)) {
      DebugLine line;
      line.Text("recovery: no recovery image from the recovery module: ").Status(status).Report(PeiServices);
      ReportError(PeiServices, SC_RECOVERY_FAILED);
    }
    if (image != nullptr && UsesCapsule(BootMode)) {
      const UINT32 count = CountKnownVolumes(PeiServices);
      status = HandOffVolumePass(image, PeiServices);
      if (!EfiError(status)) return count;
      DebugLine line;
      line.Text("recovery: the recovery image's volumes not published (it needs the flash layout file and a table "
                "naming its volumes): ").Status(status).Report(PeiServices);
      ReportError(PeiServices, SC_RECOVERY_FAILED);
    }
  }
  HandOffVolumePass(nullptr, PeiServices);
  return 0;
}
