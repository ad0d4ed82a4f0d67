// Which I/O ports the LPC bridge forwards to the LPC bus, by its decode registers as they
// stand: the fixed ranges of 0x80/0x82 and the four generic ranges of 0x84-0x90.
#pragma once

#include <cstdint>

#include "tests/sim/pci_config.h"

namespace sim {

bool LpcForwards(PciConfig& pci, uint16_t port);

}  // namespace sim
