// PCI configuration mechanism 1: the address register at 0xCF8 and the data window at
// 0xCFC-0xCFF, over 256-byte configuration spaces of the functions that exist.
//
// Writes through the ports go through each function's write mask (the IDs are read-only).
// The LPC bridge's registers behave as the chipset's: PMBASE (0x40) keeps bits 7-15 and reads
// bit 0 as 1, the range selects (0x80) and decode enables (0x82) keep their defined bits, the
// generic decodes (0x84-0x93) keep enable, base bits 2-15 and mask bits 2-7, and bits 1 and 2
// of 0xA4 (power failure, RTC power lost) are cleared by writing 1.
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

  // Adds (or resets) a function whose space is zero but for its IDs, every other byte writable.
  Space& AddFunction(uint8_t bus, uint8_t device, uint8_t function, uint16_t vendor, uint16_t id);
  // The space of an existing function; null when it does not exist.
  Space* Find(uint8_t bus, uint8_t device, uint8_t function);

  uint32_t Read(uint16_t port, uint8_t width) override;
  void Write(uint16_t port, uint8_t width, uint32_t value) override;

  uint32_t address = 0;  // last dword written to 0xCF8

 private:
  struct Function {
    Space bytes{};
    Space writable{};     // bits a port write may change
    Space clearOnOne{};   // bits a port write of 1 clears
  };
  Function* Selected();
  void MakeLpcBridge(Function& f);
  std::map<uint32_t, Function> functions_;  // key: bus << 16 | device << 11 | function << 8
};

}  // namespace sim
