/*
 * Follows the programming of counter 2 and logs a tone when port 0x61 turns the speaker on;
 * nothing counts down.
 */
#include "tests/sim/pit.h"

namespace sim {

void Pit::AttachTo(Machine& m) {
  m.Attach(0x42, 0x43, this);
  m.Attach(0x61, 0x61, this);
}

uint32_t Pit::Read(uint16_t port, uint8_t) {
  if (port == 0x61) return port61;
  if (port == 0x42) return reload & 0xFF;
  return 0xFF;
}

void Pit::Write(uint16_t port, uint8_t, uint32_t value) {
  uint8_t byte = (uint8_t)value;
  if (port == 0x43) {
    // Bits 6-7 select the counter. A control word also restarts the low-then-high byte sequence.
    if ((byte >> 6) == 2) {
      control = byte;
      awaiting_high = false;
    }
  } else if (port == 0x42) {
    if (!awaiting_high) {
      reload = (uint16_t)((reload & 0xFF00) | byte);
    } else {
      reload = (uint16_t)((reload & 0x00FF) | (byte << 8));
    }
    awaiting_high = !awaiting_high;
  } else if (port == 0x61) {
    // Compared before and after, so rewriting the port while sounding logs no second tone.
    bool was = SpeakerSounding();
    port61 = byte;
    if (!was && SpeakerSounding()) tones.push_back(reload);
  }
}

}  // namespace sim
