#include "tests/sim/pci_config.h"

namespace sim {
namespace {

uint32_t Key(uint8_t bus, uint8_t device, uint8_t function) {
  return (uint32_t)bus << 16 | (uint32_t)(device & 31) << 11 | (uint32_t)(function & 7) << 8;
}

}  // namespace

PciConfig::PciConfig() {
  AddFunction(0, 0, 0, 0x8086, 0x29C0);
  AddFunction(0, 31, 0, 0x8086, 0x2918);
}

PciConfig::Space& PciConfig::AddFunction(uint8_t bus, uint8_t device, uint8_t function, uint16_t vendor,
                                         uint16_t id) {
  Space& s = spaces_[Key(bus, device, function)];
  s.fill(0);
  s[0] = (uint8_t)vendor;
  s[1] = (uint8_t)(vendor >> 8);
  s[2] = (uint8_t)id;
  s[3] = (uint8_t)(id >> 8);
  return s;
}

PciConfig::Space* PciConfig::Find(uint8_t bus, uint8_t device, uint8_t function) {
  auto it = spaces_.find(Key(bus, device, function));
  return it == spaces_.end() ? nullptr : &it->second;
}

PciConfig::Space* PciConfig::Selected() {
  if (!(address & 0x80000000u)) return nullptr;
  auto it = spaces_.find(address & 0x00FFFF00u);
  return it == spaces_.end() ? nullptr : &it->second;
}

uint32_t PciConfig::Read(uint16_t port, uint8_t width) {
  if (port == 0xCF8 && width == 4) return address;
  if (port < 0xCFC) return 0xFFFFFFFFu;  // 0xCF9 and friends belong to other devices
  Space* s = Selected();
  if (!s) return 0xFFFFFFFFu;  // no function answers: all ones
  uint32_t offset = (address & 0xFC) + (port - 0xCFC);
  uint32_t value = 0;
  for (uint32_t i = 0; i < width && offset + i < 256; ++i) value |= (uint32_t)(*s)[offset + i] << (8 * i);
  return value;
}

void PciConfig::Write(uint16_t port, uint8_t width, uint32_t value) {
  if (port == 0xCF8 && width == 4) {
    address = value;
    return;
  }
  if (port < 0xCFC) return;
  Space* s = Selected();
  if (!s) return;
  uint32_t offset = (address & 0xFC) + (port - 0xCFC);
  for (uint32_t i = 0; i < width && offset + i < 256; ++i) {
    if (offset + i >= 4) (*s)[offset + i] = (uint8_t)(value >> (8 * i));  // the IDs are read-only
  }
}

}  // namespace sim
