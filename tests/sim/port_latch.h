// A byte register that reads back what was written last: the runtime block at 0xA00 and
// similar scratch ports.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/sim/machine.h"

namespace sim {

class PortLatch : public Device {
 public:
  explicit PortLatch(uint8_t initial = 0) : value(initial) {}
  uint32_t Read(uint16_t, uint8_t) override { return value; }
  void Write(uint16_t, uint8_t, uint32_t v) override {
    value = (uint8_t)v;
    writes.push_back(value);
  }
  uint8_t value;
  std::vector<uint8_t> writes;
};

}  // namespace sim
