// A 16550 whose FIFO holds 16 bytes, for the COM1 writers' tests: whatever is written beyond
// that before the transmitter has emptied is lost, as on a real UART (QEMU's takes any
// amount). The FIFOs are on; the line status register reports an empty transmitter once the
// bytes written so far have gone out, which this model lets happen on every status read.
#pragma once

#include <string>

#include "tests/sim/machine.h"

class Uart16550 : public sim::Device {
 public:
  uint32_t Read(uint16_t port, uint8_t) override {
    if (port == 0x3FA) return 0xC1;  // interrupt identification: FIFOs enabled, none pending
    if (port == 0x3FB) return lcr;
    if (port == 0x3FD) {
      in_fifo_ = 0;
      return 0x60;  // transmitter holding register and shift register empty
    }
    return 0;
  }
  void Write(uint16_t port, uint8_t, uint32_t value) override {
    if (port == 0x3FB) lcr = (uint8_t)value;
    if (port != 0x3F8) return;
    if (in_fifo_ == 16) {
      ++lost;
      return;
    }
    ++in_fifo_;
    received.push_back((char)value);
  }
  std::string received;
  int lost = 0;
  uint8_t lcr = 0;  // the line control register, 0 as at power-on

 private:
  int in_fifo_ = 0;
};

// The debug console's port: every byte written to it.
class DebugPort : public sim::Device {
 public:
  uint32_t Read(uint16_t, uint8_t) override { return 0; }
  void Write(uint16_t, uint8_t, uint32_t value) override { received.push_back((char)value); }
  std::string received;
};
