// The PC speaker, driven by counter 2 of the 8254 timer and the gate bits of port 0x61.
#pragma once

#include "pi/base.h"

#define PIT_INPUT_CLOCK_HZ 1193180u
#define PIT_COUNTER2_PORT 0x42u
#define PIT_CONTROL_PORT 0x43u
#define PIT_COUNTER2_SQUARE_WAVE 0xB6u  // counter 2, low then high byte, mode 3, binary
#define SPEAKER_CONTROL_PORT 0x61u
#define SPEAKER_GATE_BITS 0x03u  // timer-2 gate and speaker data enable

namespace status_code {

// Starts a square-wave tone. Only the low 16 bits of Frequency count; a frequency of 0 Hz
// has no divisor and leaves the speaker as it is.
void SpeakerOn(UINT32 Frequency);

// Silences the speaker; other bits of port 0x61 are kept.
void SpeakerOff();

}  // namespace status_code
