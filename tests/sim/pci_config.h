// PCI configuration mechanism 1: the address register at 0xCF8 and the data window at
// 0xCFC-0xCFF, over 256-byte configuration spaces of the functions that exist.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "tests/sim/machine.h"

namespace sim {

class PciConfig : public Device {
 public:
  using Space = std::array<uint8_t, 256>;

  // Starts with the q35 host bridge 00:00.0 (8086:29C0) and the LPC bridge 00:1F.0 (8086:2918).
  PciConfig();
  void AttachTo(Machine& m) { m.Attach(0xCF8, 0xCFF, this); }

  // Adds (or resets) a function whose space is zero but for its IDs.
  Space& AddFunction(uint8_t bus, uint8_t device, uint8_t function, uint16_t vendor, uint16_t id);
  // The space of an existing function; null when it does not exist.
  Space* Find(uint8_t bus, uint8_t device, uint8_t function);

  uint32_t Read(uint16_t port, uint8_t width) override;
  void Write(uint16_t port, uint8_t width, uint32_t value) override;

  uint32_t address = 0;  // last dword written to 0xCF8

 private:
  Space* Selected();
  std::map<uint32_t, Space> spaces_;  // key: bus << 16 | device << 11 | function << 8
};

}  // namespace sim
