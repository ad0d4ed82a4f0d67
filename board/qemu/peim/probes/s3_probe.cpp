// S3 probe: makes the boot an S3 resume, as a platform's boot-mode PEIM does when it finds
// the machine waking from S3, and records a region for PEI to run in (1 MiB at 16 MiB), as a
// normal boot's MemoryInit would have: there is no wake record, and so no waking vector.
#include "board/qemu/board_map.h"
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "board/qemu/lib/s3_records.h"
#include "pi/boot_mode.h"

using namespace board;

extern "C" EFI_STATUS EFIAPI S3ProbeEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("S3Probe", (const void*)&S3ProbeEntry);
  DebugText("S3Probe: setting the boot mode to S3 resume\n");
  WriteS3MemoryRecord(reinterpret_cast<S3MemoryRecord*>((UINTN)BOARD_S3_MEMORY_RECORD), 0x01000000, BOARD_S3_REGION_SIZE);
  return (*PeiServices)->SetBootMode(PeiServices, EFI_BOOT_ON_S3_RESUME);
}
