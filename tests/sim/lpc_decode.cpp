/*
 * Answers whether the bridge passes a port on, worked out afresh from its configuration bytes on
 * each call. LpcForwards looks up the bridge, tries the fixed ranges and then the generic windows,
 * and stops at the first match. Nothing is cached, so a changed decode register counts from the
 * next access.
 */
#include "tests/sim/lpc_decode.h"

namespace sim {
namespace {

constexpr uint16_t kSerial[] = {0x3F8, 0x2F8, 0x220, 0x228, 0x238, 0x2E8, 0x338, 0x3E8};
constexpr uint16_t kParallel[] = {0x378, 0x278, 0x3BC, 0x000};  // the fourth encoding is reserved
constexpr uint16_t kFloppy[] = {0x3F0, 0x370};

uint32_t Get(const PciConfig::Space& s, uint32_t offset, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= (uint32_t)s[offset + i] << (8 * i);
  return v;
}

// Base 0 matches no port, which is how the reserved parallel encoding decodes nothing.
bool In(uint16_t port, uint16_t base, uint16_t count) { return base != 0 && port >= base && port < base + count; }

bool FixedForwards(uint16_t select, uint16_t enable, uint16_t port) {
  if ((enable & 0x0001) && In(port, kSerial[select & 7], 8)) return true;
  if ((enable & 0x0002) && In(port, kSerial[(select >> 4) & 7], 8)) return true;
  if ((enable & 0x0004) && In(port, kParallel[(select >> 8) & 3], 8)) return true;
  if ((enable & 0x0008) && In(port, kFloppy[(select >> 12) & 1], 8)) return true;
  if ((enable & 0x0100) && In(port, 0x200, 8)) return true;
  if ((enable & 0x0200) && In(port, 0x208, 8)) return true;
  if ((enable & 0x0400) && (port == 0x60 || port == 0x64)) return true;
  if ((enable & 0x0800) && (port == 0x62 || port == 0x66)) return true;
  if ((enable & 0x1000) && (port == 0x2E || port == 0x2F)) return true;
  return (enable & 0x2000) && (port == 0x4E || port == 0x4F);
}

}  // namespace

bool LpcForwards(PciConfig& pci, uint16_t port) {
  PciConfig::Space* lpc = pci.Find(0, 31, 0);
  if (!lpc) return false;
  if (FixedForwards((uint16_t)Get(*lpc, 0x80, 2), (uint16_t)Get(*lpc, 0x82, 2), port)) return true;
  for (uint32_t r = 0x84; r <= 0x90; r += 4) {
    uint32_t v = Get(*lpc, r, 4);
    // Bits 18-23 of the register name address bits 2-7 to ignore, and bits 0-1 are ignored in any
    // case. With v = 0x001C0A01, ignored is 0x1F and ports 0xA00-0xA1F match.
    uint32_t ignored = ((v >> 16) & 0xFC) | 3;
    if ((v & 1) && ((port ^ v) & ~ignored & 0xFFFF) == 0) return true;
  }
  return false;
}

}  // namespace sim
