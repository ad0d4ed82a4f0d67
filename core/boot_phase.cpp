// Without a board's timing of its own, the marks cost nothing.
#include "core/boot_phase.h"

void MarkBootPhase(BootPhase) {}
