/*
 * Stores register bytes by offset from kBase and, given a bridge, asks LpcForwards on each access,
 * so decode changes apply at once.
 */
#include "tests/sim/runtime_block.h"

#include "tests/sim/lpc_decode.h"

namespace sim {

uint32_t RuntimeBlock::Read(uint16_t port, uint8_t) {
  if (bridge_ && !LpcForwards(*bridge_, port)) return 0xFF;
  return regs[port - kBase];
}

void RuntimeBlock::Write(uint16_t port, uint8_t, uint32_t value) {
  if (bridge_ && !LpcForwards(*bridge_, port)) return;
  regs[port - kBase] = (uint8_t)value;
  writes.push_back({(uint8_t)(port - kBase), (uint8_t)value});
}

}  // namespace sim
