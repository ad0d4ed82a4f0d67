// The Super I/O's runtime block at I/O 0xA00-0xA1F: byte registers that read back what was
// last written (or what a test preset), every write recorded. Given the PCI model, the block
// answers only while the LPC bridge forwards its ports.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tests/sim/pci_config.h"

namespace sim {

class RuntimeBlock : public Device {
 public:
  static constexpr uint16_t kBase = 0xA00;
  static constexpr uint16_t kSize = 0x20;

  explicit RuntimeBlock(PciConfig* bridge = nullptr) : bridge_(bridge) {}
  void AttachTo(Machine& m) { m.Attach(kBase, kBase + kSize - 1, this); }

  uint32_t Read(uint16_t port, uint8_t width) override;
  void Write(uint16_t port, uint8_t width, uint32_t value) override;

  std::array<uint8_t, kSize> regs{};  // by offset from 0xA00
  struct Written {
    uint8_t Offset, Value;
    bool operator==(const Written& o) const { return Offset == o.Offset && Value == o.Value; }
  };
  std::vector<Written> writes;

 private:
  PciConfig* bridge_;
};

}  // namespace sim
