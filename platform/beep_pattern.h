// Beep patterns: status-code values that sound the PC speaker; two of them never end.
#pragma once

#include "pi/services.h"

namespace status_code {

struct BeepPattern {
  UINT32 Value;  // the status-code value that selects the pattern; 0 ends the table
  UINT32 BeepsPerRound;
  UINT32 Frequency;  // Hz
  UINT32 OnTime;     // microseconds per tone
  UINT32 OffTime;    // microseconds of silence after each tone; 0 = none
  UINT8 SignalFlag;  // 1 = raise and drop the board signal around each tone
  UINT8 RepeatForever;
  UINT32 AudibleRounds;  // rounds in which the speaker sounds
  UINT32 RoundGap;       // microseconds of silence after each round; 0 = none
};

extern const BeepPattern BeepPatternTable[];

// The first pattern selected by Value, or null. Value 0 selects nothing.
const BeepPattern* FindBeepPattern(EFI_STATUS_CODE_VALUE Value);

// Plays the pattern of Value, if there is one, with the save, signal and restore hooks around
// it. Patterns with RepeatForever = 1 do not return: they stop the boot at the report.
void PlayBeepPattern(const EFI_PEI_SERVICES** PeiServices, EFI_STATUS_CODE_VALUE Value);

}  // namespace status_code
