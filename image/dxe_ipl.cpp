#include "image/dxe_ipl.h"

#include "core/boot_phase.h"
#include "image/dxe_core_trust.h"
#include "image/dxe_ipl_hobs.h"
#include "image/dxe_ipl_signals.h"
#include "image/long_mode.h"
#include "pi/boot_mode.h"
#include "pi/firmware_file.h"
#include "pi/status_code.h"
#include "recovery/dxe_core_load.h"
#include "recovery/recovery_image.h"
#include "recovery/s3_resume.h"

namespace {

constexpr EFI_DXE_IPL_PPI kDxeIplPpi = {DxeIplEntry};
constexpr EFI_PEI_PPI_DESCRIPTOR kDxeIplDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiDxeIplPpiGuid,
    const_cast<EFI_DXE_IPL_PPI*>(&kDxeIplPpi)};

void Report(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value) {
  (*PeiServices)->ReportStatusCode(PeiServices, Type, Value, 0, nullptr, nullptr);
}

constexpr EFI_STATUS_CODE_TYPE kMajorError = EFI_ERROR_CODE | EFI_ERROR_MAJOR;

// An S3 resume never reaches DXE: the resume code takes over, or the machine resets.
EFI_STATUS ResumeOrReset(const EFI_PEI_SERVICES** PeiServices) {
  EFI_STATUS status = ResumeFromS3(PeiServices);
  // Reported before the reset, since nothing after a working reset would run.
  Report(PeiServices, kMajorError, SC_S3_RESUME_RETURNED);
  (*PeiServices)->ResetSystem(PeiServices);
  return EfiError(status) ? status : EFI_LOAD_ERROR;
}

// The HOBs and PPIs DXE finds the core by; failures of single steps are not fatal.
void DescribeDxeCore(const EFI_PEI_SERVICES** PeiServices, const DxeCoreImage& Core, EFI_BOOT_MODE BootMode) {
  // The file handle is the address of the file's FFS header, whose GUID names the module in the
  // HOB.
  const auto* file = static_cast<const EFI_FFS_FILE_HEADER*>(Core.File);
  BuildDxeCoreModuleHob(PeiServices, Core.ImageAddress, Core.ImageSize, EfiBootServicesCode, &file->Name,
                        Core.EntryPoint);
  // The old HOBs go first; in the other order the new one would be marked unused with them.
  WithdrawMemoryTypeHobs(PeiServices);
  BuildMemoryTypeHob(PeiServices, BootMode);
  const LoadedImageRecord record = {Core.ImageAddress, Core.ImageSize, (UINT32)(UINTN)Core.File};
  PublishDxeCoreImage(PeiServices, record);
  // Signalled last, so that modules notified by it run after the steps above.
  SignalEndOfPei(PeiServices);
}

}  // namespace

EFI_STATUS FindDxeCore(const EFI_PEI_SERVICES** PeiServices, UINT32 Start, DxeCoreImage* Core) {
  EFI_STATUS loadStatus = EFI_NOT_FOUND;
  bool searched = false;
  for (UINTN instance = Start;; instance++) {
    EFI_PEI_FV_HANDLE volume = nullptr;
    EFI_STATUS status = (*PeiServices)->FfsFindNextVolume(PeiServices, instance, &volume);
    // Running out of volumes ends the loop. If instances 2 and 3 both fail to load, instance 3's
    // load status is returned; the lookup's own status comes back only when the very first lookup
    // fails.
    if (EfiError(status)) return searched ? loadStatus : status;
    loadStatus = LoadDxeCoreFromVolume(PeiServices, volume, Core);
    if (!EfiError(loadStatus)) return EFI_SUCCESS;
    searched = true;
  }
}

EFI_STATUS EFIAPI DxeIplEntry(const EFI_DXE_IPL_PPI*, EFI_PEI_SERVICES** Services, VOID* HobList) {
  const auto** ps = const_cast<const EFI_PEI_SERVICES**>(Services);
  MarkBootPhase(BootPhase::DxeIplEntered);
  Report(ps, EFI_PROGRESS_CODE, SC_DXE_IPL_ENTERED);
  EFI_BOOT_MODE bootMode = EFI_BOOT_WITH_FULL_CONFIGURATION;
  (*ps)->GetBootMode(ps, &bootMode);
  if (bootMode == EFI_BOOT_ON_S3_RESUME) return ResumeOrReset(ps);
  DxeCoreImage core;
  const UINT32 start = LoadRecoveryImage(ps, bootMode);
  MarkBootPhase(BootPhase::DxeCoreLoadBegin);
  EFI_STATUS status = FindDxeCore(ps, start, &core);
  MarkBootPhase(BootPhase::DxeCoreLoadEnd);
  if (EfiError(status)) {
    Report(ps, kMajorError, SC_DXE_CORE_NOT_LOADED);
    return status;
  }
  if (!DxeCoreTrusted(ps, core, bootMode)) return EFI_SECURITY_VIOLATION;
  // The tables first: a hand-off refused here leaves no module HOB and no End of PEI behind,
  // so that the core's second call of the IPL finds the list as the first one did.
  UINT32 pageTables = 0;
  if (EfiError(BuildHandOffPageTables(ps, &pageTables))) return EFI_NOT_FOUND;
  DescribeDxeCore(ps, core, bootMode);
  Report(ps, EFI_PROGRESS_CODE, SC_HANDOFF_TO_DXE);
  HandOffToDxeCore(pageTables, (UINT32)core.EntryPoint, HobList);
}

EFI_STATUS EFIAPI InstallDxeIplPpi(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  return (*PeiServices)->InstallPpi(PeiServices, &kDxeIplDescriptor);
}
