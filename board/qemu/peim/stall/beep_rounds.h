// The Stall PPI's part in a beep pattern that never ends: it logs what each wait finds the
// speaker and the timer doing, keeps the pattern's beat at a thousandth of its time, and
// ends the run once the watched rounds are over.
#pragma once

#include "board/qemu/lib/beep_watch.h"

namespace board {

// One wait of the watched pattern. Does not return after its last counted wait: it prints
// the error HOBs and writes the watch's exit value to the exit port.
void WatchPatternStall(const EFI_PEI_SERVICES** PeiServices, BeepWatch* Watch, UINT32 Microseconds);

}  // namespace board
