// Counter 2 of the 8254 timer (ports 0x42/0x43) and the speaker control port 0x61.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/sim/machine.h"

namespace sim {

// Attach with AttachTo(); models the control word, the low-then-high reload of counter 2 and
// the gate/speaker bits of port 0x61. Other counters' control words are ignored.
class Pit : public Device {
 public:
  void AttachTo(Machine& m);

  uint32_t Read(uint16_t port, uint8_t width) override;
  void Write(uint16_t port, uint8_t width, uint32_t value) override;

  // True while both the timer-2 gate (bit 0) and speaker data (bit 1) of port 0x61 are set.
  bool SpeakerSounding() const { return (port61 & 3) == 3; }

  uint8_t control = 0;         // last control word addressed to counter 2
  uint16_t reload = 0;         // counter 2 reload value once both bytes were written
  bool awaiting_high = false;  // a low byte was written, the high byte is due
  uint8_t port61 = 0x30;       // upper bits as a real chipset shows them; tests may preset
  // Reload value of every tone that started (speaker went from silent to sounding).
  std::vector<uint16_t> tones;
};

}  // namespace sim
