// The listener's half of the beep watch: it knows the pattern table, the Stall PPI counts.
#include "board/qemu/lib/beep_watch.h"
#include "platform/beep_pattern.h"

namespace board {

namespace {

// The pattern's waits in one round: each tone, the silence after it, and the round's gap.
UINT32 StallsPerRound(const status_code::BeepPattern& p) {
  return p.BeepsPerRound * (p.OffTime != 0 ? 2 : 1) + (p.RoundGap != 0 ? 1 : 0);
}

}  // namespace

EFI_STATUS StartBeepWatch(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_VALUE Value, UINT8 ExitValue) {
  const status_code::BeepPattern* pattern = status_code::FindBeepPattern(Value);
  if (pattern == nullptr) return EFI_NOT_FOUND;
  VOID* hob = nullptr;
  EFI_STATUS status = (*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_GUID_EXTENSION, sizeof(BeepWatch), &hob);
  if (status != EFI_SUCCESS) return status;
  auto* watch = static_cast<BeepWatch*>(hob);
  watch->Header.Name = kBeepWatchHobGuid;
  watch->Value = Value;
  watch->StallsPerRound = StallsPerRound(*pattern);
  watch->StallsLeft = kWatchedRounds * watch->StallsPerRound;
  watch->ExitValue = ExitValue;
  return EFI_SUCCESS;
}

}  // namespace board
