// The RTC and its battery-backed CMOS RAM: 256 bytes, the lower 128 behind the index/data
// ports 0x70/0x71 (bit 7 of the index masks NMI) and the upper 128 behind 0x72/0x73.
#pragma once

#include <array>
#include <cstdint>

#include "tests/sim/machine.h"

namespace sim {

class CmosRtc : public Device {
 public:
  // Register D reads "valid RAM and time" (bit 7), register B 24-hour BCD; the rest is 0.
  CmosRtc();
  // upper_bank false models a chipset that does not decode 0x72/0x73 (they float to 0xFF).
  void AttachTo(Machine& m, bool upper_bank = true);

  uint32_t Read(uint16_t port, uint8_t width) override;
  void Write(uint16_t port, uint8_t width, uint32_t value) override;

  // Sets the time registers from decimal values (stored in BCD).
  void SetTime(int year, int month, int day, int hour, int minute, int second);
  // Register D's battery bit.
  void SetBattery(bool good);

  std::array<uint8_t, 256> ram{};
  // Register A shows update-in-progress on its next uip_reads reads, or on every read while
  // uip_stuck (a dead RTC).
  int uip_reads = 0;
  bool uip_stuck = false;
  int register_a_reads = 0;
  bool nmi_masked = false;  // bit 7 of the last index written to 0x70

  // Every port access costs this many time-stamp ticks (an ISA cycle is about 1 us).
  static constexpr uint64_t kTicksPerAccess = 1000;

 private:
  uint8_t ReadRegister(uint8_t index);
  uint8_t lower_index_ = 0;
  uint8_t upper_index_ = 0x80;
};

}  // namespace sim
