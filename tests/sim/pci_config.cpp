/*
 * Port accesses reach a function in two steps: a dword write to 0xCF8 stores the address, then an
 * access at 0xCFC-0xCFF resolves it through Selected and moves bytes at that offset. Writes obey
 * the function's two masks, while the spaces given out by AddFunction and Find can be changed
 * directly, read-only bits included.
 */
#include "tests/sim/pci_config.h"

namespace sim {
namespace {

// Same layout as bits 8-23 of the address register, so Selected can mask the address and look it
// up: 00:1F.0 gives 0xF800, as does address 0x8000F880.
uint32_t Key(uint8_t bus, uint8_t device, uint8_t function) {
  return (uint32_t)bus << 16 | (uint32_t)(device & 31) << 11 | (uint32_t)(function & 7) << 8;
}

}  // namespace

PciConfig::PciConfig() {
  AddFunction(0, 0, 0, 0x8086, 0x29C0);
  AddFunction(0, 31, 0, 0x8086, 0x2918);
  // Has to follow AddFunction, which resets the bytes and masks set here.
  MakeLpcBridge(functions_[Key(0, 31, 0)]);
}

void PciConfig::MakeLpcBridge(Function& f) {
  auto set = [](Space& s, uint32_t offset, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) s[offset + i] = (uint8_t)(value >> (8 * i));
  };
  set(f.writable, 0x40, 0x0000FF80u, 4);
  f.bytes[0x40] = 0x01;  // PMBASE names an I/O range: bit 0 reads 1
  set(f.writable, 0x80, 0x1377, 2);
  set(f.writable, 0x82, 0x3F0F, 2);
  // Bits outside the mask, such as bit 1, keep reading 0 whatever is written.
  for (uint32_t r = 0x84; r <= 0x90; r += 4) set(f.writable, r, 0x00FCFFFDu, 4);
  f.writable[0xA4] = 0x01;
  // These bits are not in the write mask, so a port write can clear but not set them.
  f.clearOnOne[0xA4] = 0x06;
}

PciConfig::Space& PciConfig::AddFunction(uint8_t bus, uint8_t device, uint8_t function, uint16_t vendor,
                                         uint16_t id) {
  // Map nodes do not move, so the returned reference stays valid when more functions are added.
  Function& f = functions_[Key(bus, device, function)];
  f.writable.fill(0xFF);
  for (int i = 0; i < 4; ++i) f.writable[i] = 0;  // the IDs are read-only
  f.clearOnOne.fill(0);
  Space& s = f.bytes;
  s.fill(0);
  s[0] = (uint8_t)vendor;
  s[1] = (uint8_t)(vendor >> 8);
  s[2] = (uint8_t)id;
  s[3] = (uint8_t)(id >> 8);
  return s;
}

PciConfig::Space* PciConfig::Find(uint8_t bus, uint8_t device, uint8_t function) {
  auto it = functions_.find(Key(bus, device, function));
  return it == functions_.end() ? nullptr : &it->second.bytes;
}

PciConfig::Function* PciConfig::Selected() {
  if (!(address & 0x80000000u)) return nullptr;
  auto it = functions_.find(address & 0x00FFFF00u);
  return it == functions_.end() ? nullptr : &it->second;
}

uint32_t PciConfig::Read(uint16_t port, uint8_t width) {
  if (port == 0xCF8 && width == 4) return address;
  if (port < 0xCFC) return 0xFFFFFFFFu;  // 0xCF9 and friends belong to other devices
  Function* f = Selected();
  if (!f) return 0xFFFFFFFFu;  // no function answers: all ones
  // The port supplies the low two bits: register 0x80 through port 0xCFE is offset 0x82.
  uint32_t offset = (address & 0xFC) + (port - 0xCFC);
  uint32_t value = 0;
  for (uint32_t i = 0; i < width && offset + i < 256; ++i) value |= (uint32_t)f->bytes[offset + i] << (8 * i);
  return value;
}

void PciConfig::Write(uint16_t port, uint8_t width, uint32_t value) {
  if (port == 0xCF8 && width == 4) {
    address = value;
    return;
  }
  if (port < 0xCFC) return;
  Function* f = Selected();
  if (!f) return;
  uint32_t offset = (address & 0xFC) + (port - 0xCFC);
  for (uint32_t i = 0; i < width && offset + i < 256; ++i) {
    uint32_t at = offset + i;
    uint8_t in = (uint8_t)(value >> (8 * i));
    uint8_t& b = f->bytes[at];
    b = (uint8_t)((b & ~f->writable[at]) | (in & f->writable[at]));
    // With 0xA4 holding 0x06, writing 0x02 leaves 0x04.
    b = (uint8_t)(b & ~(in & f->clearOnOne[at]));
  }
}

}  // namespace sim
