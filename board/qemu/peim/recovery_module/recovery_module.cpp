// The board's recovery module: in a recovery boot, once memory is there, it offers the
// recovery-module PPI, whose LoadRecoveryCapsule reads a complete flash image from QEMU's
// fw_cfg file "opt/recovery.img" (given with -fw_cfg name=opt/recovery.img,file=...) into
// newly allocated pages and records it in a RecoveryCapsuleHob for the core.
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/fw_cfg.h"
#include "board/qemu/lib/peim_support.h"
#include "pi/hob.h"
#include "pi/ppi/recovery_module.h"
#include "pi/recovery_capsule.h"

using namespace board;

namespace {

constexpr UINT32 kPageSize = 0x1000;

void Say(const char* What, UINT32 Value) {
  DebugLiteral("RecoveryModule: ");
  DebugText(What);
  DebugLiteral("0x");
  DebugHexOf32(Value);
  DebugChar('\n');
}

EFI_STATUS RecordCapsule(const EFI_PEI_SERVICES** PeiServices, EFI_PHYSICAL_ADDRESS Image) {
  VOID* hob = nullptr;
  EFI_STATUS status = (*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_GUID_EXTENSION, sizeof(RecoveryCapsuleHob), &hob);
  if (status != EFI_SUCCESS) return status;
  auto* capsule = static_cast<RecoveryCapsuleHob*>(hob);
  capsule->Header.Name = RECOVERY_CAPSULE_HOB_GUID;
  capsule->CapsuleAddress = Image;
  capsule->Failed = 0;
  return EFI_SUCCESS;
}

// LoadRecoveryCapsule: the image must be exactly one flash long; a shorter one could not hold
// the volumes the layout table places, a longer one is some other file.
//   EFI_SUCCESS; EFI_NOT_FOUND (no such fw_cfg file); EFI_BAD_BUFFER_SIZE (not 16 MiB);
//   the failure of AllocatePages, the fw_cfg read or CreateHob
EFI_STATUS EFIAPI LoadRecoveryCapsule(EFI_PEI_SERVICES** Services, EFI_PEI_RECOVERY_MODULE_PPI*) {
  const EFI_PEI_SERVICES** PeiServices = const_cast<const EFI_PEI_SERVICES**>(Services);
  FwCfgFile file{};
  EFI_STATUS status = FwCfgFindFile("opt/recovery.img", &file);
  if (status != EFI_SUCCESS) {
    Say("no recovery image in fw_cfg: ", status);
    return status;
  }
  if (file.Size != RECOVERY_IMAGE_SIZE) {
    Say("the recovery image is not 16 MiB but ", file.Size);
    return EFI_BAD_BUFFER_SIZE;
  }
  EFI_PHYSICAL_ADDRESS pages = 0;
  status = (*PeiServices)->AllocatePages(PeiServices, EfiBootServicesData, RECOVERY_IMAGE_SIZE / kPageSize, &pages);
  if (status == EFI_SUCCESS) status = FwCfgRead(file.Selector, (VOID*)(UINTN)pages, file.Size);
  if (status == EFI_SUCCESS) status = RecordCapsule(PeiServices, pages);
  if (status != EFI_SUCCESS) {
    Say("loading the recovery image failed: ", status);
    return status;
  }
  Say("recovery image loaded at ", (UINT32)pages);
  return EFI_SUCCESS;
}

const EFI_PEI_RECOVERY_MODULE_PPI kRecoveryModule = {LoadRecoveryCapsule};
const EFI_PEI_PPI_DESCRIPTOR kRecoveryModuleDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiRecoveryModulePpiGuid,
    const_cast<EFI_PEI_RECOVERY_MODULE_PPI*>(&kRecoveryModule)};

}  // namespace

extern "C" EFI_STATUS EFIAPI RecoveryModuleEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("RecoveryModule", (const void*)&RecoveryModuleEntry);
  return (*PeiServices)->InstallPpi(PeiServices, &kRecoveryModuleDescriptor);
}
