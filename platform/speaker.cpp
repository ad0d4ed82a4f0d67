// Tones on counter 2 of the 8254.
#include "platform/speaker.h"

#include "core/processor.h"

namespace status_code {

void SpeakerOn(UINT32 Frequency) {
  UINT16 hz = (UINT16)Frequency;
  if (hz == 0) return;
  // At 1000 Hz the divisor is 1193 (0x04A9), so 0xA9 goes out first and 0x04 second, the order the
  // control word asked for.
  UINT16 divisor = (UINT16)(PIT_INPUT_CLOCK_HZ / hz);
  PortWrite8(PIT_CONTROL_PORT, PIT_COUNTER2_SQUARE_WAVE);
  PortWrite8(PIT_COUNTER2_PORT, (UINT8)divisor);
  PortWrite8(PIT_COUNTER2_PORT, (UINT8)(divisor >> 8));
  // The gate opens last, once counter 2 holds its new divisor.
  PortWrite8(SPEAKER_CONTROL_PORT, (UINT8)(PortRead8(SPEAKER_CONTROL_PORT) | SPEAKER_GATE_BITS));
}

void SpeakerOff() {
  PortWrite8(SPEAKER_CONTROL_PORT, (UINT8)(PortRead8(SPEAKER_CONTROL_PORT) & ~SPEAKER_GATE_BITS));
}

}  // namespace status_code
