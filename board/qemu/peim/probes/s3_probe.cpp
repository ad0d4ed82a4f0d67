// S3 probe: makes the boot an S3 resume, as a platform's boot-mode PEIM does when it finds
// the machine waking from S3.
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "pi/boot_mode.h"

using namespace board;

extern "C" EFI_STATUS EFIAPI S3ProbeEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("S3Probe", (const void*)&S3ProbeEntry);
  DebugText("S3Probe: setting the boot mode to S3 resume\n");
  return (*PeiServices)->SetBootMode(PeiServices, EFI_BOOT_ON_S3_RESUME);
}
