// CMOS probe: after memory, prints what the CMOS services hold (see cmos_report.h).
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "board/qemu/peim/cmos_probe/cmos_report.h"

using namespace board;

extern "C" EFI_STATUS EFIAPI CmosProbeEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("CmosProbe", (const void*)&CmosProbeEntry);
  CmosServices* cmos = FindCmosServices(PeiServices);
  if (!cmos) return EFI_NOT_FOUND;
  PrintCmosReport(PeiServices, "CmosProbe", cmos);
  return EFI_SUCCESS;
}
