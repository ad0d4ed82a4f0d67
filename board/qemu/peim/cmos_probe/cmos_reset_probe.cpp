// Warm-reset probe: on the first boot of a QEMU run it leaves a mark in CMOS, spoils the
// stored checksum and resets; on the boot after the reset it finds the mark, prints what the
// CMOS services saw, and lets the boot go on.
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "board/qemu/peim/cmos_probe/cmos_report.h"

using namespace board;

namespace {

// A register of the lower bank that neither QEMU nor the CMOS services use.
constexpr UINT16 kMarkRegister = 0x3F;
constexpr UINT8 kMark = 0xB0;
constexpr UINT16 kChecksumLowToken = 0x8208;

}  // namespace

extern "C" EFI_STATUS EFIAPI CmosResetProbeEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("CmosResetProbe", (const void*)&CmosResetProbeEntry);
  CmosServices* cmos = FindCmosServices(PeiServices);
  if (!cmos) return EFI_NOT_FOUND;
  UINT8 mark = 0;
  cmos->ReadCmos(cmos, kMarkRegister, &mark);
  if (mark == kMark) {
    DebugText("CmosResetProbe: boot after the warm reset\n");
    PrintCmosReport(PeiServices, "CmosResetProbe", cmos);
    cmos->WriteCmos(cmos, kMarkRegister, 0);
    return EFI_SUCCESS;
  }
  PrintCmosReport(PeiServices, "CmosResetProbe", cmos);
  cmos->WriteCmos(cmos, kMarkRegister, kMark);
  cmos->WriteCmos(cmos, kChecksumLowToken, 0x34);
  DebugText("CmosResetProbe: marked CMOS, spoiled its checksum, resetting\n");
  return (*PeiServices)->ResetSystem(PeiServices);
}
