/*
 * A write to 0x2E sets the index, and an access to 0x2F goes through Slot to the global bank or to
 * the device that register 0x07 names at that moment.
 */
#include "tests/sim/super_io.h"

#include "tests/sim/lpc_decode.h"

namespace sim {
namespace {

constexpr uint8_t kDeviceSelect = 0x07;
constexpr uint8_t kFirstDeviceRegister = 0x30;

}  // namespace

bool SuperIo::Decoded(uint16_t port) { return !bridge_ || LpcForwards(*bridge_, port); }

uint8_t& SuperIo::Slot(uint8_t ldn, uint8_t reg) {
  if (reg < kFirstDeviceRegister) return global_[reg];
  // The first touch of a device, even a read through the data port, creates its bank filled with
  // zeros.
  return devices_[ldn][reg];
}

uint8_t SuperIo::Reg(uint8_t ldn, uint8_t reg) const {
  if (reg < kFirstDeviceRegister) return global_[reg];
  // A const lookup cannot create a bank, so an untouched device reads 0.
  auto it = devices_.find(ldn);
  return it == devices_.end() ? 0 : it->second[reg];
}

void SuperIo::Preset(uint8_t ldn, uint8_t reg, uint8_t value) { Slot(ldn, reg) = value; }

uint32_t SuperIo::Read(uint16_t port, uint8_t) {
  if (!Decoded(port)) return 0xFF;
  if (port == 0x2E) return index;
  return Slot(global_[kDeviceSelect], index);
}

void SuperIo::Write(uint16_t port, uint8_t, uint32_t value) {
  if (!Decoded(port)) return;
  if (port == 0x2E) {
    index = (uint8_t)value;
    return;
  }
  uint8_t ldn = global_[kDeviceSelect];
  writes.push_back({index < kFirstDeviceRegister ? kGlobal : ldn, index, (uint8_t)value});
  Slot(ldn, index) = (uint8_t)value;
}

}  // namespace sim
