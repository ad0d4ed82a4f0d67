// A Super I/O chip at the configuration ports 0x2E (index) and 0x2F (data): global registers
// 0x00-0x2F, register 0x07 selecting the logical device whose registers 0x30-0xFF the data
// port then reaches. Every register write is recorded in order with the device it went to.
// Given the PCI model, the chip answers only while the LPC bridge forwards its ports (a port
// that is not forwarded reads 0xFF and drops writes, as on an idle bus).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "tests/sim/pci_config.h"

namespace sim {

class SuperIo : public Device {
 public:
  static constexpr uint8_t kGlobal = 0xFF;  // the device of a write to a global register

  explicit SuperIo(PciConfig* bridge = nullptr) : bridge_(bridge) {}
  void AttachTo(Machine& m) { m.Attach(0x2E, 0x2F, this); }

  uint32_t Read(uint16_t port, uint8_t width) override;
  void Write(uint16_t port, uint8_t width, uint32_t value) override;

  // A register as the chip holds it: global below 0x30, else of logical device Ldn.
  uint8_t Reg(uint8_t ldn, uint8_t reg) const;
  uint8_t Global(uint8_t reg) const { return global_[reg & 0x3F]; }
  void Preset(uint8_t ldn, uint8_t reg, uint8_t value);

  struct RegisterWrite {
    uint8_t Device;  // kGlobal or the logical device selected at the time
    uint8_t Register;
    uint8_t Value;
    bool operator==(const RegisterWrite& o) const {
      return Device == o.Device && Register == o.Register && Value == o.Value;
    }
  };
  std::vector<RegisterWrite> writes;
  uint8_t index = 0;

 private:
  bool Decoded(uint16_t port);
  uint8_t& Slot(uint8_t ldn, uint8_t reg);

  PciConfig* bridge_;
  std::array<uint8_t, 0x40> global_{};
  std::map<uint8_t, std::array<uint8_t, 256>> devices_;
};

}  // namespace sim
