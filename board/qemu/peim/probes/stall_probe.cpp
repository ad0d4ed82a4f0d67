// Stall probe: times the board's Stall PPI against the time-stamp counter, which under
// "-icount shift=0" counts one per guest instruction, that is one per nanosecond of the
// machine's clock, the clock the power-management timer runs on too.
#include "board/qemu/core/debug_console.h"
#include "board/qemu/lib/peim_support.h"
#include "core/processor.h"
#include "pi/ppi/stall.h"

using namespace board;

namespace {

constexpr UINT32 kDelays[] = {0, 1, 3, 1000, 20000, 5000000};

void TimeStall(const EFI_PEI_SERVICES** PeiServices, const EFI_PEI_STALL_PPI* Stall, UINT32 Microseconds) {
  UINT64 start = ReadTsc();
  Stall->Stall(PeiServices, Stall, Microseconds);
  UINT64 spent = ReadTsc() - start;
  DebugText("StallProbe: Stall(");
  DebugDecimal(Microseconds);
  DebugText(" us) took ");
  DebugDecimal(spent);
  DebugText(" ns\n");
}

}  // namespace

extern "C" EFI_STATUS EFIAPI StallProbeEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  AnnounceRunning("StallProbe", (const void*)&StallProbeEntry);
  auto* stall = static_cast<const EFI_PEI_STALL_PPI*>(FindPpiOrNull(PeiServices, &gEfiPeiStallPpiGuid));
  if (!stall) {
    DebugText("StallProbe: no Stall PPI\n");
    return EFI_NOT_FOUND;
  }
  for (UINT32 us : kDelays) TimeStall(PeiServices, stall, us);
  return EFI_SUCCESS;
}
