// S3 resume probe: offers the S3 Resume2 PPI, whose resume fails, so that the DXE IPL's path
// after a resume that came back can be seen.
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "pi/ppi/s3_resume.h"

using namespace board;

namespace {

// S3RestoreConfig2: EFI_NOT_FOUND always; this board keeps no boot script to resume from.
EFI_STATUS EFIAPI RestoreConfig2(EFI_PEI_S3_RESUME2_PPI*) {
  DebugText("S3ResumeProbe: S3RestoreConfig2 called, no boot script to resume from\n");
  return EFI_NOT_FOUND;
}

constexpr EFI_PEI_S3_RESUME2_PPI kResume = {RestoreConfig2};
constexpr EFI_PEI_PPI_DESCRIPTOR kResumeDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiS3Resume2PpiGuid,
    const_cast<EFI_PEI_S3_RESUME2_PPI*>(&kResume)};

}  // namespace

extern "C" EFI_STATUS EFIAPI S3ResumeProbeEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("S3ResumeProbe", (const void*)&S3ResumeProbeEntry);
  DebugText("S3ResumeProbe: installing the S3 Resume2 PPI\n");
  return (*PeiServices)->InstallPpi(PeiServices, &kResumeDescriptor);
}
