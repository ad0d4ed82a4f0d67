// Ending a beep pattern that never ends: when such a pattern starts and the board's Stall
// PPI is there to time it, the board's status-code listener leaves this record in a HOB
// and lets the pattern play; the Stall PPI counts the pattern's waits and ends the run
// after two full rounds, with a post-mortem print of the error HOBs.
#pragma once

#include "pi/hob.h"
#include "pi/services.h"

namespace board {

// 7D1B0E6A-35C2-4F0B-9A55-2E8C1D44B7F3
inline constexpr EFI_GUID kBeepWatchHobGuid = {0x7D1B0E6A, 0x35C2, 0x4F0B, {0x9A, 0x55, 0x2E, 0x8C, 0x1D, 0x44, 0xB7, 0xF3}};

// Rounds of a pattern that never ends played before the board ends the run.
inline constexpr UINT32 kWatchedRounds = 2;

struct BeepWatch {
  EFI_HOB_GUID_TYPE Header;
  UINT32 Value;          // the report's value, which selected the pattern
  UINT32 StallsPerRound;  // the pattern's waits in one round
  UINT32 StallsLeft;      // counted down by the Stall PPI
  UINT32 ExitValue;       // written to the exit port when the count reaches 0
};

// Records a watch over the pattern of Value for kWatchedRounds rounds (in the core's
// listener, which has the pattern table). EFI_SUCCESS; EFI_NOT_FOUND without a pattern;
// CreateHob's failure.
EFI_STATUS StartBeepWatch(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_VALUE Value, UINT8 ExitValue);

// The watch in the HOB list, or null.
BeepWatch* FindBeepWatch(const EFI_PEI_SERVICES** PeiServices);

// "board: error HOB: type 0x80000002, value 0x0303800A" for every error status-code HOB.
void PrintErrorHobs(const EFI_PEI_SERVICES** PeiServices);

}  // namespace board
